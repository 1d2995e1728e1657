#pragma once

#include <string>

// The symbolic link that `--link` puts in front of the pseudo-terminal. While an ecu-sim
// serves a link it holds a lock beside it (the link's path with ".lock"), so a second one
// refuses the link instead of taking it over; a link left by an ecu-sim that died is
// replaced. The link and the lock go away with the object, unless another process has
// already replaced the link.
class PortLink
{
public:
    PortLink() = default;
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // False (with `error`) when the link is in use, is not a link, or cannot be made.
    bool create(const std::string& linkPath, const std::string& target, std::string& error);
    void remove();

private:
    std::string m_path;
    std::string m_target;
    std::string m_lockPath;
    int m_lock = -1;
};
