// The memory `OX700S --capture FILE --csv OUT` takes for captures of any size: a file that
// is one unterminated line of 1 GiB (written sparse, so it costs no disk), and a capture of
// two million rows. Prints the peak resident memory of each export beside the file's size.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* Header = "Ster RPM TPS Petrol_inj Gas_inj Press Lambda1 T_gas T_redukt "
                     "Battery_Voltage ECU_Temp\r\n";

// Peak resident memory in MB of one run of the export, and its exit status.
bool exportPeak(const std::string& capture, const std::string& csv, double& peakMb, int& status)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(OX700S_PATH, "OX700S", "--capture", capture.c_str(), "--csv", csv.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int wait = 0;
    rusage usage{};
    if (::wait4(child, &wait, 0, &usage) != child)
        return false;
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    peakMb = double(usage.ru_maxrss) / 1024.0;
    return true;
}

void report(const char* what, const std::string& capture, const std::string& csv, off_t bytes)
{
    double peakMb = 0;
    int status = -1;
    if (!exportPeak(capture, csv, peakMb, status)) {
        std::printf("%s: the export could not be run (%s)\n", what, std::strerror(errno));
        return;
    }
    std::printf("%s: file %.0f MB, export peak resident memory %.1f MB, exit status %d\n", what,
                double(bytes) / 1e6, peakMb, status);
}

} // namespace

int main()
{
    char folder[] = "/tmp/csv_memory_XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder;

    // One line of 1 GiB without its end, after the header: the file is sparse, its bytes zero.
    const std::string line = dir + "/one-line.dat";
    {
        FILE* f = std::fopen(line.c_str(), "wb");
        std::fputs(Header, f);
        std::fputs("2 850 0.5 3.25 4.1 0.95 0.45 45 60 138 35\r\n", f);
        std::fclose(f);
        if (::truncate(line.c_str(), off_t(1) << 30) != 0)
            std::perror("truncate");
    }
    report("one unterminated 1 GiB line", line, dir + "/one-line.csv", off_t(1) << 30);

    // Two million rows, as a long drive's capture holds.
    const std::string rows = dir + "/rows.dat";
    off_t bytes = 0;
    {
        FILE* f = std::fopen(rows.c_str(), "wb");
        std::fputs(Header, f);
        for (int i = 0; i < 2000000; ++i)
            std::fprintf(f, "2 %d 0.588235 3.25 4.1 0.95 0.45098 45 60 138 35 \r\n",
                         800 + i % 5000);
        bytes = ::ftello(f);
        std::fclose(f);
    }
    report("two million rows", rows, dir + "/rows.csv", bytes);

    for (const char* name : {"/one-line.dat", "/one-line.csv", "/rows.dat", "/rows.csv"})
        std::remove((dir + name).c_str());
    ::rmdir(folder);
    return 0;
}
