#include "PortLink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string reason()
{
    return std::strerror(errno);
}

// The target of the link at `path`, or empty when it is not a link.
std::string linkTarget(const std::string& path)
{
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

} // namespace

PortLink::~PortLink()
{
    remove();
}

bool PortLink::create(const std::string& linkPath, const std::string& target, std::string& error)
{
    remove();
    const std::string lockPath = linkPath + ".lock";
    // The lock file may be removed by its previous holder between our open and our lock;
    // a lock on a file no longer at that path protects nothing, so try again.
    for (int attempt = 0; attempt < 3 && m_lock < 0; ++attempt) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot create the lock " + lockPath + ": " + reason();
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            error = busy ? "the link " + linkPath + " is in use by another ecu-sim (" + lockPath +
                               " is held); stop that one or choose another --link"
                         : "cannot lock " + lockPath + ": " + reason();
            ::close(fd);
            return false;
        }
        struct stat held
        {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            m_lock = fd;
        else
            ::close(fd);
    }
    if (m_lock < 0) {
        error = "cannot lock " + lockPath;
        return false;
    }
    m_lockPath = lockPath;

    struct stat existing
    {
    };
    if (::lstat(linkPath.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            error = linkPath + " exists and is not a link; it is left alone";
            remove();
            return false;
        }
        // Nobody holds the lock: the link is what a stopped ecu-sim left behind.
        ::unlink(linkPath.c_str());
    }
    if (::symlink(target.c_str(), linkPath.c_str()) != 0) {
        error = "cannot create the link " + linkPath + ": " + reason();
        remove();
        return false;
    }
    m_path = linkPath;
    m_target = target;
    return true;
}

void PortLink::remove()
{
    if (!m_path.empty() && linkTarget(m_path) == m_target)
        ::unlink(m_path.c_str());
    m_path.clear();
    if (m_lock >= 0) {
        ::unlink(m_lockPath.c_str());
        ::close(m_lock);
        m_lock = -1;
    }
}
