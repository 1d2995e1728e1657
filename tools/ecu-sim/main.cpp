// ecu-sim: the simulated ECU served on a pseudo-terminal until SIGINT or SIGTERM.

#include "EcuSimArguments.h"
#include "sim/PtyEcuServer.h"
#include "sim/SimBootLoader.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    const EcuSimArguments args =
        EcuSimArguments::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (args.help) {
        std::cout << EcuSimArguments::HelpText();
        return 0;
    }
    if (!args.error.empty()) {
        std::cerr << "ecu-sim: " << args.error << '\n';
        return 2;
    }

    // Block the signals before the server thread exists, so only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    PtyEcuServer server(args.options);
    server.setNoticeSink(
        [](std::string_view text) { std::cerr << "ecu-sim: " << text << std::endl; });
    if (!server.start()) {
        std::cerr << "ecu-sim: " << server.errorText() << '\n';
        return 1;
    }
    bool linked = false;
    if (!args.linkPath.empty()) {
        // Only a previous link is replaced, never a file that is something else.
        char target[256];
        if (::readlink(args.linkPath.c_str(), target, sizeof target) >= 0)
            ::unlink(args.linkPath.c_str());
        if (::symlink(server.portPath().c_str(), args.linkPath.c_str()) != 0) {
            std::perror(("ecu-sim: cannot create link " + args.linkPath).c_str());
            server.stop();
            return 1;
        }
        linked = true;
    }
    std::cout << server.portPath() << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    if (linked)
        ::unlink(args.linkPath.c_str());
    if (!args.flashDumpPath.empty()) {
        std::string dump = "S9030000FC\n";
        server.withEcu([&](SimEcu& ecu) {
            if (ecu.bootLoader())
                dump = ecu.bootLoader()->flashDumpText();
        });
        std::ofstream out(args.flashDumpPath, std::ios::binary | std::ios::trunc);
        out << dump;
        out.close();
        if (!out) {
            std::cerr << "ecu-sim: cannot write " << args.flashDumpPath << '\n';
            return 1;
        }
    }
    return 0;
}
