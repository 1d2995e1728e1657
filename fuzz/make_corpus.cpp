// Writes the seed corpus of the fuzz targets with the project's own encoders: frames from
// the link's sender and the simulated ECU, settings files from their writer, firmware files
// from the loader's cipher and the simulated boot loader's S-record dump. Run once by
// make_corpus.sh; its output is committed. Usage: make_corpus CORPUS_DIR

#include "cipher/Blowfish.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "link/Communication.h"
#include "live/CaptureFile.h"
#include "loader/BootLoaderProtocol.h"
#include "loader/FirmwareFile.h"
#include "loader/LoaderSettings.h"
#include "model/Controller_data.h"
#include "model/SettingsFile.h"
#include "sim/SimBootLoader.h"
#include "sim/SimEcu.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path g_root;

// Creates the target's folder when it is missing and truncates any earlier file of the same name,
// so running again replaces each seed rather than adding to it.
void Write(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies the characters byte for byte; no terminating zero is added.
Bytes FromText(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Puts one leading byte before the rest, which the target reads as its mode. For settings_file an
// even byte passes the rest as the file's bytes, and an odd one as an INI text the target
// enciphers first.
Bytes WithMode(uint8_t mode, const Bytes& rest)
{
    Bytes out{mode};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The frame the PC's link puts on the line for a request.
Bytes Request(uint8_t code, NodePath path, const Bytes& payload = {})
{
    // A fresh link for each request, so its queue holds just this frame and HeadFrame is the one
    // built here. Every code other than CodeWrite goes out as a read request without payload.
    COMMUNICATION link;
    if (code == COMMUNICATION::CodeWrite)
        link.SendNode(path, payload.data(), payload.size());
    else
        link.RequestNode(path);
    const FRAME_RECORD& f = link.HeadFrame();
    // Only the first FrameLength bytes of the frame area belong to the frame.
    return Bytes(f.Frame.begin(), f.Frame.begin() + f.FrameLength);
}

// What the simulated ECU answers to one request.
Bytes Answer(SimEcu& ecu, const Bytes& request)
{
    // Feeds the request, advances the simulated ECU by 10, then drains at most 4096 output bytes
    // and trims the buffer to the count readOutput reports. LinkFrames passes one ECU to every
    // call, so it keeps its state from one request to the next.
    ecu.receive(request.data(), request.size());
    ecu.tick(10);
    Bytes out(4096);
    out.resize(ecu.readOutput(out.data(), out.size()));
    return out;
}

Bytes Reply(uint8_t code, const NodePath* path, const Bytes& payload)
{
    // Twice the frame area leaves room even if every byte were escaped into two; the buffer is cut
    // to the length EncodeFrame returns.
    Bytes out(2 * FRAME_RECORD::FrameAreaSize);
    out.resize(COMMUNICATION::EncodeFrame(code, path, payload.data(), payload.size(), out.data(),
                                          out.size()));
    return out;
}

// The separator goes only between pieces, never before the first, so splitting on "|RX|" in
// link_frame gives back exactly the joined replies.
void Join(Bytes& into, const Bytes& more, std::string_view separator)
{
    if (!into.empty())
        into.insert(into.end(), separator.begin(), separator.end());
    into.insert(into.end(), more.begin(), more.end());
}

void LinkFrames()
{
    SimEcu ecu;
    // Kept so that the same poll reply can be reused in the sequence seed below.
    const Bytes poll = Answer(ecu, Request(COMMUNICATION::CodeRead, {3, 0, 0}));
    Write("link_frame", "read-3.0.0", poll);
    Write("link_frame", "read-2.1.0", Answer(ecu, Request(COMMUNICATION::CodeRead, {2, 1, 0})));
    Write("link_frame", "read-5.6.0", Answer(ecu, Request(COMMUNICATION::CodeRead, {5, 6, 0})));
    const Bytes ack = Answer(ecu, Request(COMMUNICATION::CodeWrite, {2, 1, 1}, {0x08, 0x07}));
    Write("link_frame", "write-ack", ack);
    // Escaped bytes in the payload.
    const NodePath map{2, 2, 1};
    // EncodeFrame builds this reply directly, without the ECU, so its payload can hold the flag
    // and escape bytes.
    Write(
        "link_frame", "escaped",
        Reply(COMMUNICATION::CodeReadData, &map, {0x7E, 0x00, 0x7D, 0x01, 0x7E, 0x7D, 0x10, 0x20}));
    // Password-required and wrong-version replies carry no path and no payload.
    Write("link_frame", "password-required",
          Reply(COMMUNICATION::CodePasswordRequired, nullptr, {}));
    Write("link_frame", "wrong-version", Reply(COMMUNICATION::CodeWrongVersion, nullptr, {}));
    // Acknowledgement, poll reply and password request in order, so one seed drives link_frame
    // through three ticks.
    Bytes sequence;
    Join(sequence, ack, "|RX|");
    Join(sequence, poll, "|RX|");
    Join(sequence, Reply(COMMUNICATION::CodePasswordRequired, nullptr, {}), "|RX|");
    Write("link_frame", "sequence", sequence);
}

void ParseNodes()
{
    CONTROLLER_DATA data;
    // Each seed is the three path bytes followed by that node's serialised bytes from a default
    // block, which is the layout parse_node reads.
    for (NodePath p : {NodePath{1, 1, 0}, NodePath{1, 0, 2}, NodePath{2, 4, 7}, NodePath{3, 0, 0},
                       NodePath{5, 6, 0}, NodePath{8, 0, 0}}) {
        const int32_t n = data.SerializeNode(p);
        Bytes seed{p.a, p.b, p.c};
        seed.insert(seed.end(), data.SerializeBuffer(), data.SerializeBuffer() + n);
        Write("parse_node", "node-" + p.text(), seed);
    }
}

void SettingsFiles()
{
    CONTROLLER_DATA data;
    // Two fields moved off their defaults; save only writes to a file, so it goes through a
    // scratch file that is read back and removed.
    data.Block().ENGINE_No_Cylinders = 6;
    data.Block().Map[7] = 123;
    const fs::path scratch = fs::temp_directory_path() / "ox-make-corpus.md4";
    SettingsFile::save(scratch.string(), data, SettingsFile::DefaultKey);
    std::string bytes;
    IniFile::ReadFile(scratch.string(), bytes);
    fs::remove(scratch);
    // Mode 0 carries the saved, enciphered file as it is; mode 1 carries the plain text, which the
    // target enciphers itself.
    Write("settings_file", "saved", WithMode(0, FromText(bytes)));
    Write("settings_file", "text", WithMode(1, FromText(SettingsFile::iniText(data.Block()))));
    // An old-format record: 260 bytes.
    Bytes record(SettingsFile::OldFormatSize);
    // Byte i holds i*3 modulo 256, so byte 100 holds 44. Any 260-byte input counts as an old
    // record in settings_file.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 3);
    Write("settings_file", "old-record", WithMode(0, record));
    // One whose values are all allowed, so it is converted and loaded.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i < 54 ? 1 : i * 3); // one of everything, the map a pattern
    // Get reads the low byte first: 0x40 | 0x06 << 8 = 0x0640 = 1600.
    record[2] = 0x40, record[3] = 0x06;          // 1600 cm³
    record[5] = 20;                              // nozzle
    Write("settings_file", "old-record-settings", WithMode(0, record));
    // Three cells, one of them not a number, so the map is neither 90 cells nor all integers.
    Write("settings_file", "bad-map", WithMode(1, FromText("[CALLIBRATION]\r\nMap=1,2,x,\r\n")));
}

std::string FirmwareText()
{
    // A boot loader with default loader settings, written at a low and a high address, and its
    // dump preceded by a fixed header record.
    SimBootLoader loader(LoaderSettings{});
    loader.flashWrite(0x1000, {0x01, 0x02, 0x7E, 0x7D, 0xFF, 0x00, 0x10, 0x20, 0x30, 0x40, 0x50,
                               0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0});
    loader.flashWrite(0x01FF80, {0xAA, 0xBB});
    return "S00600004844521B\n" + loader.flashDumpText();
}

void FirmwareFiles()
{
    const std::string text = FirmwareText();
    // Keyed from the default loader settings, so the ciphered seed matches what the firmware
    // target deciphers with those settings.
    TBlowfish cipher;
    KeyFirmwareCipher(cipher, LoaderSettings{});
    TMemoryStream ciphered;
    cipher.EncStream(FromText(text), ciphered);
    Write("firmware_file", "ciphered", WithMode(0, ciphered));
    Write("firmware_file", "text", WithMode(1, FromText(text)));
    // S1 records with a blank line between them, mixed CRLF and LF endings, then an S9 record.
    Write("firmware_file", "s1-and-gap",
          WithMode(1, FromText("S1071234A1B2C3D4FF\r\n\r\nS1051000AABB8F\nS9030000FC\n")));
}

void IniTexts()
{
    // The four SetupKeys the ini_text target reads, then the loader section.
    IniFile setup;
    setup.WriteString(SetupKeys::Language.section, SetupKeys::Language.name, "pl");
    setup.WriteString(SetupKeys::ComPort.section, SetupKeys::ComPort.name, "/dev/ttyUSB0");
    setup.WriteString(SetupKeys::CarsConfiguration.section, SetupKeys::CarsConfiguration.name,
                      "cars");
    setup.WriteString(SetupKeys::SettingsFileKey.section, SetupKeys::SettingsFileKey.name,
                      "SOMEKEY");
    const LoaderSettings loader;
    setup.WriteString(SetupKeys::LoaderSection, "KeyText", loader.keyText);
    setup.WriteString(SetupKeys::LoaderSection, "IVText", loader.ivText);
    // One loader value is written as an integer and one as text, so both forms reach the reader.
    setup.WriteInteger(SetupKeys::LoaderSection, "DataXor", 0x5A);
    setup.WriteString(SetupKeys::LoaderSection, "DataAdd", "$2D");
    Write("ini_text", "setup", FromText(setup.Text()));
    CONTROLLER_DATA data;
    Write("ini_text", "settings", FromText(SettingsFile::iniText(data.Block())));
    // A comment, a key before any section, an unclosed header, padded names, and a second section
    // that differs only in case.
    Write("ini_text", "odd-lines",
          FromText("; comment\nOrphan=1\n[Broken\nKey=2\n[ A ]\n key = 0x10 \n[a]\nKEY=3\n"));
}

void SimRequests()
{
    Bytes session;
    // Four requests back to back with no separator.
    for (const Bytes& r : {Request(COMMUNICATION::CodeRead, {3, 0, 0}),
                           Request(COMMUNICATION::CodeWrite, {2, 1, 1}, {0x08, 0x07}),
                           Request(COMMUNICATION::CodeWrite, {4, 3, 0}, {2}),
                           Request(COMMUNICATION::CodeRead, {5, 0, 0})})
        session.insert(session.end(), r.begin(), r.end());
    Write("ecu_sim_request", "session", WithMode(0, session));

    Bytes locked;
    for (const Bytes& r : {Request(COMMUNICATION::CodeWrite, {5, 11, 0}, {1}),
                           Request(COMMUNICATION::CodeRead, {5, 9, 0}),
                           Request(COMMUNICATION::CodeWrite, {5, 9, 0}, FromText("12345678"))})
        locked.insert(locked.end(), r.begin(), r.end());
    Write("ecu_sim_request", "locked", WithMode(2, locked));

    Bytes store = Request(COMMUNICATION::CodeWrite, {5, 10, 0}, FromText("ABCDEFGH"));
    const Bytes command = Request(COMMUNICATION::CodeWrite, {5, 14, 0}, {1});
    store.insert(store.end(), command.begin(), command.end());
    Write("ecu_sim_request", "store", WithMode(1, store));

    // The reset frame, then an erase command for the boot loader.
    Bytes reset(BootLoaderProtocol::ResetFrameVersion34.begin(),
                BootLoaderProtocol::ResetFrameVersion34.end());
    reset.push_back(BootLoaderProtocol::CommandErase);
    Write("ecu_sim_request", "boot-loader", WithMode(0, reset));
}

// Captures as the capture file writes them: a short drive with a change-over, the same with
// the debug values switched on midway, and one whose last line a crash cut short.
void Captures()
{
    // One block serves every capture, so each later capture starts from the state the previous
    // drive left.
    CONTROLLER_BLOCK b{};
    auto drive = [&b](bool debugFrom, size_t debugRow, size_t rows) {
        std::string text = Capture::Header(false) + "\r\n";
        for (size_t i = 0; i < rows; ++i) {
            // With 12 rows, rows/2 is 6: rows 0 to 5 get Ster 1 and rows 6 to 11 get Ster 2.
            // Gas_inj is nonzero only in the second half, and RPM climbs from 800 to 1240.
            b.Ster = i < rows / 2 ? 1 : 2;
            b.RPM = uint16_t(800 + 40 * i);
            b.TPS = uint8_t(30 + i);
            b.Petrol_inj = uint16_t(3000 + 25 * i);
            b.Gas_inj = b.Ster == 2 ? uint16_t(3600 + 30 * i) : 0;
            b.Press = uint8_t(95 + i % 7);
            b.Lambda1 = uint8_t(i % 4 < 2 ? 8 : 42);
            b.T_gas = int8_t(20 + i);
            b.T_redukt = int8_t(-5 + int(i));
            b.Battery_Voltage = uint8_t(138 + i % 3);
            b.ECU_Temp = 31;
            // Starts one above the int32 minimum and climbs, while vi[1] falls from 65535, so the
            // capture holds extreme values.
            b.vl[0] = -2147483647 + int32_t(i);
            b.vi[1] = uint16_t(65535 - i);
            // Once debugFrom is set, rows from debugRow onward carry the debug values: in
            // debug-midway, rows 5 to 9.
            text += Capture::Row(b, debugFrom && i >= debugRow) + "\r\n";
        }
        return text;
    };
    Write("capture_file", "drive", FromText(drive(false, 0, 12)));
    Write("capture_file", "debug-midway", FromText(drive(true, 5, 10)));
    std::string torn = drive(false, 0, 6);
    // Six full rows, then only the first nine characters of another row, with no line end.
    torn += Capture::Row(b, false).substr(0, 9);
    Write("capture_file", "torn-last-line", FromText(torn));
    Write("capture_file", "debug-header",
          FromText(Capture::Header(true) + "\r\n" + Capture::Row(b, true) + "\r\n" +
                   Capture::Row(b, false) + "\r\nnot a row\r\n"));
}

} // namespace

int main(int argc, char** argv)
{
    // Exits with 2 before writing anything unless exactly one directory is given.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus CORPUS_DIR\n");
        return 2;
    }
    // Every generator writes under this root; each target's seeds go into their own folder.
    g_root = argv[1];
    LinkFrames();
    ParseNodes();
    SettingsFiles();
    FirmwareFiles();
    IniTexts();
    SimRequests();
    Captures();
    return 0;
}
