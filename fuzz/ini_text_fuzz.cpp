// An INI text: Setup.ini, with the keys the programs and the loader read from it, and the
// settings INI inside a vehicle settings file. Checked: writing out what was read and
// reading it again gives the same text; the loader's settings stay usable; a settings text
// that applies saves and applies back to the same fields.

#include "FuzzSupport.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "loader/LoaderSettings.h"
#include "loader/Scrambler.h"
#include "model/SettingsFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    IniFile::Scan(text, [&lines](const IniFile::ScannedLine& line) {
        OX_FUZZ_CHECK(line.number > lines);
        lines = line.number;
    });

    const IniFile ini = IniFile::Parse(text);
    const std::string written = ini.Text();
    OX_FUZZ_CHECK(IniFile::Parse(written).Text() == written);

    // Setup.ini as the programs read it.
    for (const SetupKeys::Key& key : {SetupKeys::Language, SetupKeys::ComPort,
                                      SetupKeys::CarsConfiguration, SetupKeys::SettingsFileKey})
        (void)ini.ReadString(key.section, key.name, "");
    OX_FUZZ_CHECK(!SettingsFile::keyFromSetup(ini).empty());
    const LoaderSettings loader = LoaderSettings::FromIni(ini);
    OX_FUZZ_CHECK(loader.keyText.size() == LoaderSettings::TextLength);
    OX_FUZZ_CHECK(loader.ivText.size() == LoaderSettings::TextLength);
    const Scrambler scrambler(loader);
    for (unsigned b = 0; b < 256; b += 17)
        OX_FUZZ_CHECK(scrambler.UnscrambleData(scrambler.ScrambleData(uint8_t(b))) == b);
    for (unsigned a : {0x0000u, 0x0030u, 0x1234u, 0x8000u, 0xFF80u, 0xFFFFu}) {
        const auto [high, low] = scrambler.ScrambleAddress(uint16_t(a));
        OX_FUZZ_CHECK(scrambler.UnscrambleAddress(high, low) == a);
    }

    // The same text as the settings INI of a vehicle settings file, over the default block:
    // its values are all allowed, so a text that applies leaves a block that saves.
    CONTROLLER_DATA controller;
    if (SettingsFile::applyIniText(text, controller.Block()).ok()) {
        CONTROLLER_DATA again;
        OX_FUZZ_CHECK(
            SettingsFile::applyIniText(SettingsFile::iniText(controller.Block()), again.Block())
                .ok());
        for (const SettingsFile::Field& f : SettingsFile::fields())
            OX_FUZZ_CHECK(
                std::memcmp(controller.Bytes() + f.offset, again.Bytes() + f.offset, f.width) == 0);
        OX_FUZZ_CHECK(std::memcmp(&controller.Block().Map, &again.Block().Map,
                                  sizeof(CONTROLLER_BLOCK::Map)) == 0);
    }
    return 0;
}
