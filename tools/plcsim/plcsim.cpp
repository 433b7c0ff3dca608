// ludmark-plcsim: a simulated Siemens S7 PLC on the Snap7 server, for the end-to-end tests, the
// demo, and for pointing a monitoring host at before a real PLC is wired up.
//
// It listens on port 102 (the S7 port; another with --port) of the address given with --address
// and serves these areas, filled once at start and never changed but for DB40's points in time
// (clients could write to them, nothing checks that):
//
//   process inputs   1024 bytes   byte i = i mod 256
//   process outputs  1024 bytes   byte i = 255 - i mod 256
//   flags            1024 bytes   the ASCII text "Flags of ludmark-plcsim: $-_.:!" (31 bytes),
//                                 then byte i = 3 * i mod 256
//   DB1                16 bytes   53 37 2D 33 30 30 20 43 50 55 3A 00 FF 24 5F 2E ("S7-300 CPU:",
//                                 a zero, FF, "$_.")
//   DB10              100 bytes   byte i = 0x30 + i ("0123456789:;<=>?@ABC...")
//   DB20            65535 bytes   byte i = i mod 251 (the largest area the server holds: it keeps
//                                 an area's size in 16 bits)
//   DB30               20 bytes   typed values of a small plant, for value channels:
//                                   DBD0   REAL    4.25 (a tank level)
//                                   DBW4   INT     853 (a temperature in tenths: 85.3)
//                                   DBX6.0 BOOL    1 (a pump on), DBX6.1 0, DBX6.2 1
//                                   DBW8   S5TIME  16#2090 (90 s)
//                                   DBD10  REAL    NaN (a broken sensor)
//                                   DBD14  DINT    123456 (a batch counter)
//                                   DBW18  WORD    0
//   DB40              136 bytes   texts, points in time and 64-bit values; the points in time
//                                 are written from this machine's local time (the clock the
//                                 server answers with) before each read of DB40, so they stay
//                                 current:
//                                   DBB0   STRING[20]  "Cheddar 3" (a recipe)
//                                   DBB22  DTL         now, to the nanosecond (a heartbeat)
//                                   DBB34  DTL         an hour ago (a heartbeat that stopped)
//                                   DBB46  DT          90 seconds ago (a batch's start)
//                                   DBB54  WSTRING[10] "Jürgen Ω" (an operator)
//                                   DBB78  CHAR        'A' (a grade)
//                                   DBW80  WCHAR       U+00B5, the micro sign
//                                   DBW82  DATE        today
//                                   DBD84  TOD         06:00:00 (a shift's start)
//                                   DBB88  LTIME       1.5 ms (a cycle time)
//                                   DBB96  LTOD        12:30:00 (lunch)
//                                   DBB104 LDT         a day ago (the last service)
//                                   DBB112 LINT        -9000000000 (an energy balance)
//                                   DBB120 ULINT       18000000000000000000 (bottles)
//                                   DBB128 LWORD       16#0123456789ABCDEF
//
// The Snap7 server answers the clock request with this machine's local time and the block-info
// request for every registered DB by itself; a whole-DB upload (Cli_DBGet) is a block-info request
// followed by a read of the DB's size, so nothing more has to be served. By default it accepts any
// rack, slot, connection type and TSAP pair, so S7 and LOGO! profiles both connect. Given --rack
// and --slot it is a CPU in that place, and given --local-tsap and --remote-tsap a LOGO! with one
// server connection: like them it answers any other connection request with a disconnect.
//
// Refusals of a real CPU, each in the bytes such a CPU sends: --model names a family and takes its
// place (rack and slot, or a LOGO!'s TSAPs) and whether it gives block information (an S7-1200,
// S7-1500 or LOGO! gives none and answers a block-info request with error class 0x81, code 0x04);
// --put-get off answers every read, single or multi-item, and every block-info request with the
// 12-byte header alone carrying error 0x81/0x04, as an S7-1200/1500 without PUT/GET access does;
// --optimized refuses each read item of those data blocks with return code 0x03 (access to the
// object not allowed), as for a block with optimized access; --connections N accepts at most N
// connections at once and closes each further one right after accepting it, as a CPU without a
// free connection resource does.
//
// Multi-item reads are answered as the Snap7 server answers them: each item on its own, an absent
// data block with "item not available", a range beyond its area with "address out of range".
// --single-item-reads makes it a PLC without them (some LOGO! models, S7 gateways): a read of
// more than one item gets "function not available". --pdu N offers a PDU of N bytes (240 to
// 960) whatever the client asks for.
//
// What the CPU tells about itself, per --model (cpu_lists.cpp): its mode, order number and
// firmware, names, protection, connections and a diagnostic buffer of a few entries with real
// event IDs, in the system status lists an S7-300/400 answers; an S7-1200/1500 refuses the
// lists of protection, connections in use and the diagnostic buffer, a LOGO! all but its
// identification, and --put-get off every list. --stop starts the CPU in STOP; SIGUSR1
// switches it to STOP and SIGUSR2 back to RUN while it runs, each noted in the buffer. A CPU
// in STOP still answers reads, with the values it holds, as a real one does.
//
// S7CommPlus: --protocol s7commplus serves a CPU's S7CommPlus service instead of the classic
// protocol: the ISO connection to TSAP SIMATIC-ROOT-HMI, the plaintext InitSSL exchange, then TLS
// 1.3 with the certificate of --certificate FILE (PEM with certificate and key) or a fresh
// self-signed P-256 one, whose SHA-256 fingerprint the ready line names; --legacy-only refuses
// InitSSL as a CPU that offers only the legacy protocol does. Each connection is served on a
// thread of its own.
//
// Test-only behaviours: --late-start MS listens only MS milliseconds after start, so that a
// client's first connection attempt fails and its retry succeeds; --silent accepts TCP
// connections and reads what arrives, but never answers, so that a client runs into its own
// time-outs.
//
// Standard error: one "ludmark-plcsim: ready on ADDRESS:PORT" line once the port really listens
// (before it, with --late-start, one "waiting" line), then the server's events, one line each, and
// a line for each connection request it refuses. SIGINT or SIGTERM
// stops it with exit status 0; a port that cannot be opened gives exit status 1, a wrong command
// line status 2.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cpu_lists.h"
#include "s7plus_cpu.h"
#include "s7plus_server.h"
#include "snap7.h"

namespace {

constexpr const char* programName = "ludmark-plcsim";
constexpr long s7Port = 102;
constexpr long largestPort = 65535;
constexpr int systemAreaSize = 1024;
constexpr int largestAreaSize = 65535;
constexpr const char* flagText = "Flags of ludmark-plcsim: $-_.:!";

// Where a CPU sits: the called TSAP of an S7 connection request holds rack * 32 + slot in its low
// byte (its high byte is the connection type).
constexpr int largestRack = 7;
constexpr int largestSlot = 31;
constexpr int slotsPerRack = 32;

// The PDU lengths --pdu offers: S7's smallest, and what the largest CPUs grant.
constexpr long smallestPdu = 240;
constexpr long largestPdu = 960;

struct Options {
    std::string address = "127.0.0.1";
    long port = s7Port;
    long lateStartMs = 0;
    bool silent = false;
    std::optional<int> rack;
    std::optional<int> slot;
    // A LOGO!'s TSAPs, named as the sensor's profile names them: the client's own (local) and the
    // one it calls (remote).
    std::optional<uint16_t> localTsap;
    std::optional<uint16_t> remoteTsap;
    // Refusals of a real CPU; nothing is refused without them.
    std::string model;
    bool putGet = true;
    std::vector<int> optimizedBlocks;
    long connections = 0;  // 0: no limit
    // Multi-item reads: refused, and the PDU offered; 0 accepts the client's proposal.
    bool singleItemReads = false;
    long pduLength = 0;
    bool stopped = false;  // the CPU starts in STOP
    // The protocol served, and S7CommPlus's certificate and refusal of InitSSL.
    bool s7CommPlus = false;
    std::string certificateFile;
    bool legacyOnly = false;
    // The S7CommPlus side's refusals: its access level without a password, a refused session.
    ludmark::plcsim::S7PlusCpuOptions s7plus;
};

// All served memory; it must outlive the server, which reads and writes it in place.
struct PlcMemory {
    std::vector<uint8_t> inputs = std::vector<uint8_t>(systemAreaSize);
    std::vector<uint8_t> outputs = std::vector<uint8_t>(systemAreaSize);
    std::vector<uint8_t> flags = std::vector<uint8_t>(systemAreaSize);
    std::vector<uint8_t> db1 = {0x53, 0x37, 0x2D, 0x33, 0x30, 0x30, 0x20, 0x43,
                                0x50, 0x55, 0x3A, 0x00, 0xFF, 0x24, 0x5F, 0x2E};
    std::vector<uint8_t> db10 = std::vector<uint8_t>(100);
    std::vector<uint8_t> db20 = std::vector<uint8_t>(largestAreaSize);
    std::vector<uint8_t> db30 = {0x40, 0x88, 0x00, 0x00, 0x03, 0x55, 0x05, 0x00, 0x20, 0x90,
                                 0x7F, 0xC0, 0x00, 0x00, 0x00, 0x01, 0xE2, 0x40, 0x00, 0x00};
    std::vector<uint8_t> db40 = std::vector<uint8_t>(136);
};

// What the request callback needs: the options that refuse, and the memory it keeps current.
struct ServedPlc {
    const Options& options;
    PlcMemory& memory;
};

void putBigEndian(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i, value >>= 8) bytes[at + static_cast<size_t>(i)] = value & 0xFF;
}

uint8_t bcd(int value) { return static_cast<uint8_t>(value / 10 << 4 | value % 10); }

// The local calendar's reading of `seconds` since the epoch, as the server's clock answers it.
std::tm localCalendar(time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// Nanoseconds since 1970-01-01 00:00 of the local calendar, which knows no zone.
uint64_t localNanoseconds(time_t seconds, long nanoseconds) {
    const std::tm local = localCalendar(seconds);
    return static_cast<uint64_t>(seconds + local.tm_gmtoff) * 1'000'000'000u +
           static_cast<uint64_t>(nanoseconds);
}

void putDtl(std::vector<uint8_t>& bytes, size_t at, time_t seconds, long nanoseconds) {
    const std::tm local = localCalendar(seconds);
    putBigEndian(bytes, at, static_cast<uint64_t>(local.tm_year + 1900), 2);
    bytes[at + 2] = static_cast<uint8_t>(local.tm_mon + 1);
    bytes[at + 3] = static_cast<uint8_t>(local.tm_mday);
    bytes[at + 4] = static_cast<uint8_t>(local.tm_wday + 1);  // 1 is Sunday
    bytes[at + 5] = static_cast<uint8_t>(local.tm_hour);
    bytes[at + 6] = static_cast<uint8_t>(local.tm_min);
    bytes[at + 7] = static_cast<uint8_t>(local.tm_sec);
    putBigEndian(bytes, at + 8, static_cast<uint64_t>(nanoseconds), 4);
}

void putDt(std::vector<uint8_t>& bytes, size_t at, time_t seconds, long nanoseconds) {
    const std::tm local = localCalendar(seconds);
    const int milliseconds = static_cast<int>(nanoseconds / 1'000'000);
    bytes[at] = bcd(local.tm_year % 100);
    bytes[at + 1] = bcd(local.tm_mon + 1);
    bytes[at + 2] = bcd(local.tm_mday);
    bytes[at + 3] = bcd(local.tm_hour);
    bytes[at + 4] = bcd(local.tm_min);
    bytes[at + 5] = bcd(local.tm_sec);
    bytes[at + 6] = bcd(milliseconds / 10);
    bytes[at + 7] = static_cast<uint8_t>(milliseconds % 10 << 4 | (local.tm_wday + 1));
}

// Writes DB40's points in time from the local clock.
void updateTimes(std::vector<uint8_t>& db40) {
    constexpr time_t hour = 3600;
    constexpr time_t day = 24 * hour;
    constexpr time_t batchAge = 90;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    putDtl(db40, 22, now.tv_sec, now.tv_nsec);
    putDtl(db40, 34, now.tv_sec - hour, now.tv_nsec);
    putDt(db40, 46, now.tv_sec - batchAge, now.tv_nsec);
    const uint64_t today = localNanoseconds(now.tv_sec, 0) / 1'000'000'000u / day;
    constexpr uint64_t daysFrom1970To1990 = 7305;
    putBigEndian(db40, 82, today - daysFrom1970To1990, 2);
    putBigEndian(db40, 104, localNanoseconds(now.tv_sec - day, now.tv_nsec), 8);
}

// DB40's texts and fixed values; its points in time come from updateTimes.
void fillDb40(std::vector<uint8_t>& db40) {
    const std::string recipe = "Cheddar 3";
    db40[0] = 20;
    db40[1] = static_cast<uint8_t>(recipe.size());
    std::memcpy(db40.data() + 2, recipe.data(), recipe.size());
    const std::vector<uint16_t> operatorName = {'J', 0xFC, 'r', 'g', 'e', 'n', ' ', 0x3A9};
    putBigEndian(db40, 54, 10, 2);
    putBigEndian(db40, 56, operatorName.size(), 2);
    for (size_t i = 0; i < operatorName.size(); ++i) putBigEndian(db40, 58 + 2 * i, operatorName[i], 2);
    db40[78] = 'A';
    putBigEndian(db40, 80, 0xB5, 2);
    putBigEndian(db40, 84, 6 * 3600 * 1000, 4);
    putBigEndian(db40, 88, 1'500'000, 8);
    putBigEndian(db40, 96, uint64_t{45'000} * 1'000'000'000u, 8);
    putBigEndian(db40, 112, static_cast<uint64_t>(int64_t{-9'000'000'000}), 8);
    putBigEndian(db40, 120, 18'000'000'000'000'000'000u, 8);
    putBigEndian(db40, 128, 0x0123456789ABCDEFu, 8);
    updateTimes(db40);
}

void fillMemory(PlcMemory& memory) {
    for (int i = 0; i < systemAreaSize; ++i) {
        memory.inputs[i] = static_cast<uint8_t>(i % 256);
        memory.outputs[i] = static_cast<uint8_t>(255 - i % 256);
        memory.flags[i] = static_cast<uint8_t>(3 * i % 256);
    }
    std::memcpy(memory.flags.data(), flagText, std::strlen(flagText));
    for (size_t i = 0; i < memory.db10.size(); ++i) memory.db10[i] = static_cast<uint8_t>(0x30 + i);
    for (size_t i = 0; i < memory.db20.size(); ++i) memory.db20[i] = static_cast<uint8_t>(i % 251);
    fillDb40(memory.db40);
}

void logLine(const std::string& text) {
    // One write per line: the server's threads log too, and lines must not interleave.
    const std::string line = std::string(programName) + ": " + text + "\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

void printHelp() {
    std::printf(
        "Usage: %s [--address A] [--port N] [--rack R --slot S | --local-tsap T --remote-tsap T]\n"
        "                      [--model M] [--put-get on|off] [--optimized DBn[,DBm...]]\n"
        "                      [--connections N] [--single-item-reads] [--pdu N] [--stop]\n"
        "                      [--late-start MS] [--silent]\n"
        "                      [--protocol s7|s7commplus] [--certificate FILE] [--legacy-only]\n"
        "\n"
        "A simulated Siemens S7 PLC on the Snap7 server, listening on port N of address A.\n"
        "\n"
        "Options:\n"
        "  --address A      IPv4 address to listen on (default 127.0.0.1)\n"
        "  --port N         TCP port to listen on, 1 to 65535 (default 102, the S7 port)\n"
        "  --rack R --slot S\n"
        "                   a CPU in rack R (0 to 7), slot S (0 to 31): a connection request for\n"
        "                   another rack or slot is answered with a disconnect, as by a real CPU\n"
        "  --local-tsap T --remote-tsap T\n"
        "                   a LOGO! with one server connection: only a client with these TSAPs\n"
        "                   (hex, e.g. 10.00 and 20.00, as a profile's SPS-Local.. and SPS-Remote.\n"
        "                   give them) is accepted, any other is answered with a disconnect\n"
        "  --model M        a CPU of family M, as a profile's SPS-Type names it:\n"
        "                     S7-300   an S7-300 or S7-400 in rack 0, slot 2 (another place with\n"
        "                              --rack and --slot), with block information\n"
        "                     S7-1200, S7-1500\n"
        "                              in rack 0, slot 1 or 0, without block information: a\n"
        "                              block-info request (the first half of Cli_DBGet) is\n"
        "                              answered with error class 0x81, code 0x04\n"
        "                     LOGO!    one server connection with TSAPs 10.00 and 20.00 (others\n"
        "                              with --local-tsap and --remote-tsap), without block\n"
        "                              information\n"
        "                   Another rack, slot or TSAP pair is answered with a disconnect.\n"
        "  --put-get off    PUT/GET access not permitted, the default of an S7-1200/1500: every\n"
        "                   read, single or multi-item, and every block-info request is answered\n"
        "                   with the 12-byte header alone, carrying error class 0x81, code 0x04\n"
        "                   (default on: permitted)\n"
        "  --optimized DBn[,DBm...]\n"
        "                   data blocks with optimized access: a read item of one is refused\n"
        "                   with return code 0x03 (access to the object not allowed)\n"
        "  --connections N  at most N connections at once (1 to 1024), as a CPU with N\n"
        "                   connection resources: a further one is closed right after TCP\n"
        "                   accepts it, before its connection request is answered\n"
        "  --single-item-reads\n"
        "                   refuse reads of several items at once with \"function not\n"
        "                   available\", as some LOGO! models and S7 gateways do\n"
        "  --pdu N          offer a PDU of N bytes (240 to 960) whatever the client asks for\n"
        "  --stop           start the CPU in STOP: reads are still answered, with the values it\n"
        "                   holds; SIGUSR1 switches it to STOP, SIGUSR2 to RUN while it runs\n"
        "  --late-start MS  listen only MS milliseconds after start, so that a client's first\n"
        "                   connection attempt fails (prints a \"waiting\" line before)\n"
        "  --silent         accept TCP connections and read what arrives, but never answer\n"
        "  --protocol P     s7 (the default): the classic S7 protocol on the Snap7 server;\n"
        "                   s7commplus: a CPU's S7CommPlus service, the ISO connection to TSAP\n"
        "                   SIMATIC-ROOT-HMI, the plaintext InitSSL exchange, then TLS 1.3\n"
        "                   (cipher suites TLS_AES_256_GCM_SHA384 and TLS_AES_128_GCM_SHA256,\n"
        "                   groups X25519 and P-256); the ready line names the certificate's\n"
        "                   SHA-256 fingerprint\n"
        "  --certificate FILE\n"
        "                   with s7commplus: the TLS certificate and its private key, PEM in one\n"
        "                   file (default: a self-signed P-256 certificate made at start)\n"
        "  --legacy-only    with s7commplus: refuse the InitSSL request as a CPU that offers only\n"
        "                   the legacy protocol, or has secure PG/PC and HMI communication off\n"
        "  --access-level N S7CommPlus: the protection level a client without a password gets,\n"
        "                   1 full access (default), 2 read access, 3 HMI access, 4 no access:\n"
        "                   with 4 every read and every browse is refused as access denied\n"
        "  --refuse-session S7CommPlus: refuse every session, as a CPU with no free one\n"
        "  --help           show this text\n"
        "\n"
        "Served areas (fixed contents):\n"
        "  inputs   1024 bytes   byte i = i mod 256\n"
        "  outputs  1024 bytes   byte i = 255 - i mod 256\n"
        "  flags    1024 bytes   the text \"%s\", then byte i = 3 * i mod 256\n"
        "  DB1        16 bytes   53 37 2D 33 30 30 20 43 50 55 3A 00 FF 24 5F 2E\n"
        "  DB10      100 bytes   byte i = 0x30 + i\n"
        "  DB20    65535 bytes   byte i = i mod 251\n"
        "  DB30       20 bytes   typed values: DBD0 REAL 4.25, DBW4 INT 853, DBX6.0 1, DBX6.1 0,\n"
        "                        DBX6.2 1, DBW8 S5TIME 16#2090 (90 s), DBD10 REAL NaN,\n"
        "                        DBD14 DINT 123456\n"
        "  DB40      136 bytes   texts, points in time and 64-bit values: DBB0 STRING[20]\n"
        "                        'Cheddar 3', DBB22 DTL now, DBB34 DTL an hour ago, DBB46 DT\n"
        "                        90 s ago, DBB54 WSTRING[10] 'J\xC3\xBCrgen \xCE\xA9', DBB78 CHAR 'A',\n"
        "                        DBW80 WCHAR U+00B5, DBW82 DATE today, DBD84 TOD 06:00,\n"
        "                        DBB88 LTIME 1.5 ms, DBB96 LTOD 12:30, DBB104 LDT a day ago,\n"
        "                        DBB112 LINT -9000000000, DBB120 ULINT 18000000000000000000,\n"
        "                        DBB128 LWORD 16#0123456789ABCDEF; its points in time are\n"
        "                        written from the local clock before each read of DB40\n"
        "The clock answers with this machine's local time; block info is answered for every DB\n"
        "unless --model or --put-get off refuses it.\n"
        "Without --model, --rack/--slot or the TSAPs, any rack, slot, connection type and LOGO!\n"
        "TSAP pair is accepted; without the refusal options every read is served.\n"
        "\n"
        "Standard error gets \"%s: ready on A:N\" once the port listens, then the server's\n"
        "events, the refused connection requests and each refused read or block-info request.\n"
        "SIGINT or SIGTERM stops it (exit status 0); exit status 1 when the port cannot be\n"
        "opened (a port below 1024 needs root or a private network namespace), 2 for a wrong\n"
        "command line.\n",
        programName, flagText, programName);
}

// The families --model takes, as a profile's SPS-Type names them: where the CPU sits (rack 0 and
// one of its slots, or none for a LOGO!, which is reached by TSAPs) and whether it gives block
// information.
struct Model {
    const char* name;
    std::vector<int> slots;
    bool blockInfo;
};
const std::vector<Model> models = {
    {"S7-300", {2}, true},
    {"S7-1200", {1, 0}, false},
    {"S7-1500", {1, 0}, false},
    {"LOGO!", {}, false},
};
// A LOGO!'s one server connection, seen from the client as Logo.Prf names it.
constexpr uint16_t logoLocalTsap = 0x1000;
constexpr uint16_t logoRemoteTsap = 0x2000;

// What a CPU answers in a refused header (error class 0x81, code 0x04: function not available)
// and in a refused item (0x03: access to the object not allowed).
constexpr int functionNotAvailable = 0x8104;
constexpr int objectAccessNotAllowed = 0x03;
constexpr long mostConnections = 1024;

const Model* findModel(const std::string& name) {
    for (const Model& model : models) {
        if (name == model.name) return &model;
    }
    return nullptr;
}

// A decimal number from 0 to `largest`, or nothing.
std::optional<long> parseNumber(const std::string& text, long largest) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > largest) return std::nullopt;
    return value;
}

// Data block numbers separated by commas, each with or without "DB" ("DB5,DB7" or "5,7").
std::optional<std::vector<int>> parseBlocks(const std::string& text) {
    std::vector<int> blocks;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(',', start), text.size());
        std::string number = text.substr(start, end - start);
        if (number.starts_with("DB")) number.erase(0, 2);
        const std::optional<long> block = parseNumber(number, 65535);
        if (!block || *block == 0) return std::nullopt;
        blocks.push_back(static_cast<int>(*block));
        start = end + 1;
    }
    return blocks;
}

// A TSAP as a profile writes it, two hex digits, a point, two hex digits ("10.00"), or nothing.
std::optional<uint16_t> parseTsap(const std::string& text) {
    unsigned high = 0;
    unsigned low = 0;
    int length = 0;
    if (text.size() != 5 || std::sscanf(text.c_str(), "%2x.%2x%n", &high, &low, &length) != 2 ||
        length != 5) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(high << 8 | low);
}

// Returns false, with a message, on a command line it does not understand.
// The options that take a value, each storing it into the options; false for a value the option
// cannot take.
using ValueSetter = bool (*)(const std::string& value, Options& options);

const std::map<std::string, ValueSetter, std::less<>> valueOptions = {
    {"--address", [](const std::string& value, Options& options) {
         in_addr parsed{};
         options.address = value;
         return inet_pton(AF_INET, value.c_str(), &parsed) == 1;
     }},
    {"--port", [](const std::string& value, Options& options) {
         options.port = parseNumber(value, largestPort).value_or(0);
         return options.port != 0;
     }},
    {"--late-start", [](const std::string& value, Options& options) {
         const std::optional<long> milliseconds = parseNumber(value, INT_MAX);
         options.lateStartMs = milliseconds.value_or(0);
         return milliseconds.has_value();
     }},
    {"--model", [](const std::string& value, Options& options) {
         options.model = value;
         return findModel(value) != nullptr;
     }},
    {"--put-get", [](const std::string& value, Options& options) {
         options.putGet = value == "on";
         return value == "on" || value == "off";
     }},
    {"--optimized", [](const std::string& value, Options& options) {
         const std::optional<std::vector<int>> blocks = parseBlocks(value);
         options.optimizedBlocks = blocks.value_or(std::vector<int>{});
         return blocks.has_value();
     }},
    {"--connections", [](const std::string& value, Options& options) {
         options.connections = parseNumber(value, mostConnections).value_or(0);
         return options.connections != 0;
     }},
    {"--pdu", [](const std::string& value, Options& options) {
         options.pduLength = parseNumber(value, largestPdu).value_or(0);
         return options.pduLength >= smallestPdu;
     }},
    {"--rack", [](const std::string& value, Options& options) {
         options.rack = parseNumber(value, largestRack);
         return options.rack.has_value();
     }},
    {"--slot", [](const std::string& value, Options& options) {
         options.slot = parseNumber(value, largestSlot);
         return options.slot.has_value();
     }},
    {"--local-tsap", [](const std::string& value, Options& options) {
         options.localTsap = parseTsap(value);
         return options.localTsap.has_value();
     }},
    {"--remote-tsap", [](const std::string& value, Options& options) {
         options.remoteTsap = parseTsap(value);
         return options.remoteTsap.has_value();
     }},
    {"--protocol", [](const std::string& value, Options& options) {
         options.s7CommPlus = value == "s7commplus";
         return value == "s7" || value == "s7commplus";
     }},
    {"--certificate", [](const std::string& value, Options& options) {
         options.certificateFile = value;
         return !value.empty();
     }},
    {"--access-level", [](const std::string& value, Options& options) {
         constexpr long lowestAccess = 4;
         options.s7plus.accessLevel = int(parseNumber(value, lowestAccess).value_or(0));
         return options.s7plus.accessLevel >= 1;
     }},
};

// Whether the options that name the PLC's place agree with each other and with the model; a
// LOGO! model without TSAPs gets its usual ones.
bool checkPlace(Options& options) {
    if (options.rack.has_value() != options.slot.has_value() ||
        options.localTsap.has_value() != options.remoteTsap.has_value()) {
        logLine("--rack and --slot, and --local-tsap and --remote-tsap, go together (see --help)");
        return false;
    }
    if (options.rack && options.localTsap) {
        logLine("a LOGO! has no rack and slot: give either --rack and --slot or the TSAPs");
        return false;
    }
    const bool logoModel = options.model == "LOGO!";
    const bool s7Model = !options.model.empty() && !logoModel;
    if ((logoModel && options.rack) || (s7Model && options.localTsap)) {
        logLine("--model " + options.model + " is reached by " +
                (logoModel ? "TSAPs, not by rack and slot" : "rack and slot, not by TSAPs"));
        return false;
    }
    if (logoModel && !options.localTsap) {
        options.localTsap = logoLocalTsap;
        options.remoteTsap = logoRemoteTsap;
    }
    return true;
}

bool parseOptions(int argc, char** argv, Options& options, bool& helpWanted) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            helpWanted = true;
            continue;
        }
        if (option == "--silent") {
            options.silent = true;
            continue;
        }
        if (option == "--single-item-reads") {
            options.singleItemReads = true;
            continue;
        }
        if (option == "--stop") {
            options.stopped = true;
            continue;
        }
        if (option == "--legacy-only") {
            options.legacyOnly = true;
            continue;
        }
        if (option == "--refuse-session") {
            options.s7plus.refuseSession = true;
            continue;
        }
        const auto setter = valueOptions.find(option);
        if (setter == valueOptions.end() || i + 1 == argc) {
            logLine("unknown option or missing value: " + option + " (see --help)");
            return false;
        }
        const std::string value = argv[++i];
        if (!setter->second(value, options)) {
            logLine("not a valid value of " + option + ": " + value + " (see --help)");
            return false;
        }
    }
    const ludmark::plcsim::S7PlusCpuOptions cpuDefaults;
    const bool s7PlusOption = options.legacyOnly || !options.certificateFile.empty() ||
                              options.s7plus.accessLevel != cpuDefaults.accessLevel ||
                              options.s7plus.refuseSession;
    if (!options.s7CommPlus && s7PlusOption) {
        logLine("--certificate, --legacy-only, --access-level and --refuse-session go with "
                "--protocol s7commplus (see --help)");
        return false;
    }
    return checkPlace(options);
}

std::string endpoint(const Options& options) {
    return options.address + ":" + std::to_string(options.port);
}

// SIGINT and SIGTERM are blocked in every thread (the server's threads inherit the mask) and
// received through a signalfd, so the program can wait for them together with sockets.
int blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC);
}

// Waits up to timeoutMs (-1: for ever) for a stop signal; true when one came.
bool waitForStop(int signalFd, int timeoutMs) {
    pollfd waiting{signalFd, POLLIN, 0};
    while (true) {
        const int ready = poll(&waiting, 1, timeoutMs);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return true;
    }
}

void logServerEvent(void*, PSrvEvent event, int) {
    char text[512];
    Srv_EventText(event, text, sizeof(text));
    logLine(text);
}

std::string tsapText(uint16_t tsap) {
    char text[8];
    std::snprintf(text, sizeof(text), "%02X.%02X", tsap >> 8, tsap & 0xFF);
    return text;
}

// Decides on each connection request as the CPU or LOGO! of the options would: 0 accepts it.
int acceptConnection(void* context, uint16_t localTsap, uint16_t remoteTsap) {
    const Options& options = *static_cast<const Options*>(context);
    const int place = remoteTsap & 0xFF;
    bool accepted = true;
    if (options.rack) {
        accepted = place == *options.rack * slotsPerRack + *options.slot;
    } else if (const Model* model = findModel(options.model); model && !model->slots.empty()) {
        // A CPU of the family sits in rack 0, in one of its slots.
        accepted = std::find(model->slots.begin(), model->slots.end(), place) != model->slots.end();
    } else if (options.localTsap) {
        accepted = localTsap == *options.localTsap && remoteTsap == *options.remoteTsap;
    }
    if (accepted) return 0;
    const std::string tsaps = "TSAPs " + tsapText(localTsap) + ", " + tsapText(remoteTsap);
    logLine(!options.localTsap ? "refused a connection request for rack " +
                                     std::to_string(place / slotsPerRack) + ", slot " +
                                     std::to_string(place % slotsPerRack) + " (" + tsaps + ")"
                               : "refused a connection request with " + tsaps);
    return 1;
}

// The memory of a read item, for the log.
std::string areaName(int area, int number) {
    switch (area) {
        case S7AreaPE: return "the inputs";
        case S7AreaPA: return "the outputs";
        case S7AreaMK: return "the flags";
        case S7AreaDB: return "DB" + std::to_string(number);
        default: return "area " + std::to_string(area);
    }
}

// Decides on each read item and block-info request as the CPU of the refusal options would:
// 0 serves it, an item's return code refuses the item, an error class and code the request.
int refuseRequest(void* context, int function, int area, int number) {
    ServedPlc& served = *static_cast<ServedPlc*>(context);
    const Options& options = served.options;
    constexpr int timesBlock = 40;
    if (function == srvRequestRead && area == S7AreaDB && number == timesBlock) {
        updateTimes(served.memory.db40);
    }
    const bool blockInfo = function == srvRequestBlockInfo;
    const std::string what = blockInfo ? "the block information of block " + std::to_string(number)
                                       : "a read of " + areaName(area, number);
    if (!options.putGet) {
        logLine("refused " + what + ": PUT/GET access not permitted (0x81/0x04)");
        return functionNotAvailable;
    }
    const Model* model = findModel(options.model);
    if (blockInfo && model && !model->blockInfo) {
        logLine("refused " + what + ": " + options.model +
                " gives no block information (0x81/0x04)");
        return functionNotAvailable;
    }
    const std::vector<int>& optimized = options.optimizedBlocks;
    if (!blockInfo && area == S7AreaDB &&
        std::find(optimized.begin(), optimized.end(), number) != optimized.end()) {
        logLine("refused " + what + ": optimized block access (item return code 0x03)");
        return objectAccessNotAllowed;
    }
    return 0;
}

int serveS7(const Options& options, int signalFd) {
    PlcMemory memory;
    fillMemory(memory);

    S7Object server = Srv_Create();
    Srv_RegisterArea(server, srvAreaPE, 0, memory.inputs.data(), systemAreaSize);
    Srv_RegisterArea(server, srvAreaPA, 0, memory.outputs.data(), systemAreaSize);
    Srv_RegisterArea(server, srvAreaMK, 0, memory.flags.data(), systemAreaSize);
    Srv_RegisterArea(server, srvAreaDB, 1, memory.db1.data(), static_cast<int>(memory.db1.size()));
    Srv_RegisterArea(server, srvAreaDB, 10, memory.db10.data(), static_cast<int>(memory.db10.size()));
    Srv_RegisterArea(server, srvAreaDB, 20, memory.db20.data(), static_cast<int>(memory.db20.size()));
    Srv_RegisterArea(server, srvAreaDB, 30, memory.db30.data(), static_cast<int>(memory.db30.size()));
    Srv_RegisterArea(server, srvAreaDB, 40, memory.db40.data(), static_cast<int>(memory.db40.size()));
    ServedPlc served{options, memory};
    // Read requests are events too: a read events callback as well would log each twice.
    Srv_SetEventsCallback(server, logServerEvent, nullptr);
    Srv_SetConnectionCallback(server, acceptConnection, const_cast<Options*>(&options));
    Srv_SetRequestCallback(server, refuseRequest, &served);
    plcsim::CpuPicture picture(options.model, options.putGet, options.stopped);
    plcsim::ListContext lists{&picture, server};
    Srv_SetSystemListCallback(server, plcsim::answerSystemList, &lists);
    if (options.connections > 0) {
        // The server closes a connection beyond the limit as soon as it has accepted it.
        int32_t most = static_cast<int32_t>(options.connections);
        Srv_SetParam(server, p_i32_MaxClients, &most);
    }
    uint16_t port = static_cast<uint16_t>(options.port);
    Srv_SetParam(server, p_u16_LocalPort, &port);
    // Multi-item reads: one item a request when refused, and the PDU offered.
    int32_t maxReadItems = options.singleItemReads ? 1 : 0;
    Srv_SetParam(server, p_i32_MaxReadItems, &maxReadItems);
    int32_t pduLength = static_cast<int32_t>(options.pduLength);
    Srv_SetParam(server, p_i32_PDURequest, &pduLength);

    const int result = Srv_StartTo(server, options.address.c_str());
    if (result != 0) {
        char text[256];
        Srv_ErrorText(result, text, sizeof(text));
        logLine("cannot listen on " + endpoint(options) + ": " + text);
        Srv_Destroy(&server);
        return 1;
    }
    logLine("ready on " + endpoint(options));

    // SIGUSR1 switches the CPU to STOP, SIGUSR2 back to RUN; SIGINT or SIGTERM ends the run.
    while (true) {
        waitForStop(signalFd, -1);
        signalfd_siginfo received{};
        if (read(signalFd, &received, sizeof(received)) != sizeof(received)) break;
        if (received.ssi_signo != SIGUSR1 && received.ssi_signo != SIGUSR2) break;
        picture.setStopped(received.ssi_signo == SIGUSR1);
        logLine(picture.stopped() ? "CPU switched to STOP" : "CPU switched to RUN");
    }
    Srv_Stop(server);
    Srv_Destroy(&server);
    logLine("stopped");
    return 0;
}

// A socket listening on the options' address and port, or -1 after a log line.
int listenOn(const Options& options) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(options.port));
    inet_pton(AF_INET, options.address.c_str(), &local.sin_addr);
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        logLine("cannot listen on " + endpoint(options) + ": " + std::strerror(errno));
        if (listener >= 0) close(listener);
        return -1;
    }
    return listener;
}

// A CPU's S7CommPlus service: each accepted connection served on a thread of its own, until a
// stop signal shuts every session down.
int serveS7Plus(const Options& options, int signalFd) {
    plcsim::S7PlusServer server;
    std::string error;
    if (!server.setUp({options.certificateFile, options.legacyOnly}, error)) {
        logLine(error);
        return 1;
    }
    const int listener = listenOn(options);
    if (listener < 0) return 1;
    logLine("ready on " + endpoint(options) + " (S7CommPlus, certificate SHA-256 " +
            server.fingerprint() + ")");
    std::vector<std::thread> sessions;
    std::vector<pollfd> watched = {{signalFd, POLLIN, 0}, {listener, POLLIN, 0}};
    while (true) {
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents != 0) break;
        const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        logLine("accepted an S7CommPlus connection");
        // Each connection is a session of its own with the CPU's one program.
        sessions.emplace_back([&server, &options, peer] {
            ludmark::plcsim::S7PlusCpu cpu(options.s7plus);
            const plcsim::Answerer answer = [&cpu](const ludmark::s7plus::Message& request,
                                                   std::vector<ludmark::s7plus::Message>& answers) {
                return cpu.answer(request, answers);
            };
            server.serve(peer, answer, logLine);
        });
    }
    close(listener);
    server.stopAll();
    for (std::thread& session : sessions) session.join();
    logLine("stopped");
    return 0;
}

// The silent peer: accepts every connection and drains it, but never sends a byte.
int serveSilently(const Options& options, int signalFd) {
    const int listener = listenOn(options);
    if (listener < 0) return 1;
    logLine("ready on " + endpoint(options) + " (silent: accepts and never answers)");

    std::vector<pollfd> watched = {{signalFd, POLLIN, 0}, {listener, POLLIN, 0}};
    while (true) {
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents != 0) break;
        if (watched[1].revents & POLLIN) {
            const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer >= 0) {
                logLine("accepted a connection, answering nothing");
                watched.push_back({peer, POLLIN, 0});
            }
        }
        for (size_t i = 2; i < watched.size();) {
            char discarded[4096];
            if (watched[i].revents != 0 && read(watched[i].fd, discarded, sizeof(discarded)) <= 0) {
                logLine("connection closed by the client");
                close(watched[i].fd);
                watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    for (const pollfd& open : watched) {
        if (open.fd != signalFd) close(open.fd);
    }
    logLine("stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool helpWanted = false;
    if (!parseOptions(argc, argv, options, helpWanted)) return 2;
    if (helpWanted) {
        printHelp();
        return 0;
    }

    const int signalFd = blockStopSignals();
    if (signalFd < 0) {
        logLine(std::string("cannot watch for stop signals: ") + std::strerror(errno));
        return 1;
    }
    if (options.lateStartMs > 0) {
        logLine("waiting " + std::to_string(options.lateStartMs) + " ms before listening on " +
                endpoint(options));
        if (waitForStop(signalFd, static_cast<int>(options.lateStartMs))) {
            logLine("stopped");
            return 0;
        }
    }
    if (options.silent) return serveSilently(options, signalFd);
    return options.s7CommPlus ? serveS7Plus(options, signalFd) : serveS7(options, signalFd);
}
