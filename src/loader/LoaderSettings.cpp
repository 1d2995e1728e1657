/*
 * Builds the loader settings from the setup INI file, keeping each default when its entry is
 * missing or unusable. It derives the cipher key and IV from the stored texts on each call.
 */
#include "loader/LoaderSettings.h"

#include "i18n/IniFile.h"
#include "loader/KeyIvText.h"

namespace {

bool usableText(const std::string& text)
{
    // A stored text must be exactly TextLength printable ASCII characters, 0x20 to 0x7E.
    if (text.size() != LoaderSettings::TextLength)
        return false;
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

void readText(const IniFile& ini, const char* key, std::string& value)
{
    if (auto text = ini.ReadString(LoaderSettings::Section, key); text && usableText(*text))
        value = *text;
}

void readByte(const IniFile& ini, const char* key, uint8_t& value)
{
    // -1 stands for a missing entry; anything outside 0..255 also keeps the default.
    long long read = ini.ReadInteger(LoaderSettings::Section, key, -1);
    if (read >= 0 && read <= 255)
        value = static_cast<uint8_t>(read);
}

} // namespace

LoaderSettings LoaderSettings::FromIni(const IniFile& ini)
{
    LoaderSettings settings;
    readText(ini, "KeyText", settings.keyText);
    readText(ini, "IVText", settings.ivText);
    readByte(ini, "AddressXorHigh", settings.addressXorHigh);
    readByte(ini, "AddressXorLow", settings.addressXorLow);
    readByte(ini, "AddressAddHigh", settings.addressAddHigh);
    readByte(ini, "AddressSubLow", settings.addressSubLow);
    readByte(ini, "DataXor", settings.dataXor);
    readByte(ini, "DataAdd", settings.dataAdd);
    return settings;
}

LoaderSettings LoaderSettings::Load(const std::string& setupIniPath)
{
    return FromIni(IniFile::Load(setupIniPath));
}

std::string LoaderSettings::CipherKey() const
{
    // Works on a copy, so the stored text is never changed.
    std::string text = keyText;
    KeyIvText(text);
    return text;
}

std::string LoaderSettings::CipherIV() const
{
    std::string text = ivText;
    KeyIvText(text);
    return text;
}
