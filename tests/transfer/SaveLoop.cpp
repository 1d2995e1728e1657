// Saves two contents in turn over the file named by its argument until it is ended: the
// writer that the Windows kill-safe save test ends part-way.

#include "i18n/IniFile.h"
#include "i18n/NativeFile.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args = NativeFile::Arguments(argc, argv);
    if (args.size() != 3)
        return 2;
    const std::string contents[2] = {args[1], args[2]};
    std::string first;
    std::string second;
    if (IniFile::ReadFile(contents[0], first) != IniFile::ReadStatus::Ok ||
        IniFile::ReadFile(contents[1], second) != IniFile::ReadStatus::Ok)
        return 2;
    for (unsigned long n = 0;; ++n)
        if (!IniFile::WriteFileAtomically(args[0], n % 2 ? second : first))
            return 1;
}
