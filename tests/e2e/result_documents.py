"""What the tests expect of the sensor, byte for byte, shared by the Linux and the wine suites."""

import re

from harness import IDENTITY_LINE, crlf


# What the sensor reports after Snap7's text of a refusal: what to change.
OUT_OF_RANGE_ADVICE = ("the range reaches past the end of the memory or data block; correct Strt= "
                       "and No=")
NO_SUCH_BLOCK_ADVICE = "the PLC has no such data block; check its number"
WRONG_PLACE_ADVICE = ("the PLC refused the connection; check SPS-Rack... and SPS-Slot... "
                      "(S7-300: 0 and 2, S7-1200/1500: 0 and 1), for a LOGO! SPS-Local.. and "
                      "SPS-Remote.")
REFUSED_READ_ADVICE = ("the PLC refused the read; on an S7-1200/1500 permit PUT/GET access and "
                       "clear Optimized block access of the data block")
PUT_GET_ADVICE = ("the PLC does not permit reads from outside; permit PUT/GET access in its CPU "
                  "properties (Protection & Security, Connection mechanisms), then download")
NO_FREE_CONNECTION_ADVICE = ("the PLC has no free connection; write SPS-ConTyp.: OP (or S7 Basic) "
                             "into the profile, or free a connection of the PLC")
# The same refusal to a profile that connects as OP or S7 Basic already.
TAKE_TURNS_ADVICE = ("the PLC has no free connection; free a connection of the PLC, or let PRTG "
                     "run the PLC's sensors one at a time (the same Mutex Name in their settings)")


def no_block_information_advice(number):
    return ("the PLC gives no block information (an S7-1200/1500 never does); read the block as a "
            f"range instead: DBase={number},Strt=0,No= followed by its size in bytes, at most 255")


def tried(address, port=102):
    """What a failed connection names after the library's text: the address and port it tried."""
    return f" ({address} port {port})"


def early_error_document(text):
    """An error that ends the run before the PLC is contacted: a document by itself."""
    return crlf("<Prtg>", "", "<Error>1</Error>", f"<Text>{text}</Text>", "", "</Prtg>")


def error_document(text):
    """A run that ends with one error entry."""
    return crlf("", "<Prtg>", "<Error>1</Error>", f"<Text>{text}</Text>", "", "", "</Prtg>", "")


def two_channel_document(first, second, message):
    """A successful read: a channel without unit (name, value), one with a unit in Bytes (name,
    value) and the closing message."""
    return value_document(first, second, [], message)


def range_document(start, size, message):
    """A successful range read: its two channels and the closing message."""
    return two_channel_document(("Start at position", start), ("Data-Bytes read", size), message)


def block_document(number, size, message):
    """A successful whole-data-block upload: its two channels and the closing message."""
    return two_channel_document(("DBase-Record", number), ("DataBase-Size", size), message)


# The Statistic and Context flavours, as Ludmark.Ini selects them, for reads of the simulated PLC
# with the test profile: Output-Form line, area request, standard output.
LINE_FLAVOUR_READS = [
    ("Output-Form: Statistic", "Inputs,Strt=0,No=8", crlf(
        "Message.Start_at_position: Start at position (#)",
        "Statistic.Start_at_position: 0",
        "",
        "Message.Data-Bytes_read: Data-Bytes read (Bytes)",
        "Statistic.Data-Bytes_read: 8",
        "",
        "# (SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8",
        "")),
    ("Output-Form: Context", "Inputs,Strt=0,No=8", crlf(
        "ConText.Start_at_position 0, <Start at position (#)>",
        "ConText.Data-Bytes_read 8, <Data-Bytes read (Bytes)>",
        "# (SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8",
        "")),
    ("Output-Form: Statistic", "DataBase,DbNo=10", crlf(
        "Message.DBase-Record: DBase-Record (#)",
        "Statistic.DBase-Record: 10",
        "",
        "Message.DataBase-Size: DataBase-Size (Bytes)",
        "Statistic.DataBase-Size: 100",
        "",
        "# (SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints",
        "")),
    ("Output-Form: Context", "DataBase,DbNo=10", crlf(
        "ConText.DBase-Record 10, <DBase-Record (#)>",
        "ConText.DataBase-Size 100, <DataBase-Size (Bytes)>",
        "# (SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints",
        "")),
    ("Output-Form: Context", "Outputs,Strt=1024,No=1", crlf(
        "# Error: Outputs-Read: SPS CPU : Address out of range: " + OUT_OF_RANGE_ADVICE,
        "")),
]


def conversion_failures(address):
    """Runs that no stage catches, for the test profile at `address`: profile settings, area
    request, the text that is no number, the trace messages written before the failure."""
    return [
        ({"SPS-Rack...": "A"}, "Inputs,Strt=0,No=8", "A", []),
        ({"SPS-Slot...": "2 x"}, "Inputs,Strt=0,No=8", "2 x", []),
        ({}, "Inputs,Strt=2x Profiler.Prf", "2x", [
            IDENTITY_LINE,
            "SNS Params: Plant Inputs,Strt=2x Profiler.Prf",
            f"SNS IP={address},SPS=S7-300",
            "SPS Starting Connection...",
        ]),
        ({}, "Inputs,No=x", "x", [
            IDENTITY_LINE,
            "SNS Params: Plant Inputs,No=x",
            f"SNS IP={address},SPS=S7-300",
            "SPS Starting Connection...",
        ]),
    ]


def value_result(name, value, unit=None, *elements):
    """The lines of a value channel's result: the unit as the document writes it (a character
    beyond ASCII as its reference), the float flag and limits, if any, as `elements`."""
    lines = ["", f"<Result><Channel>{name}</Channel>"]
    if unit:
        lines += ["<Unit>Custom</Unit>", f"<CustomUnit>{unit}</CustomUnit>"]
    tail = [f"<Value>{value}</Value>", *elements]
    tail[-1] += "</Result>"
    return lines + tail


def value_document(first, second, value_results, message):
    """A successful read: a channel without unit (name, value), one with a unit in Bytes (name,
    value), then any value channels (`value_results`, the lines of each as value_result gives
    them) and the closing message. Every expected result document is made here."""
    (first_name, first_value), (second_name, second_value) = first, second
    lines = ["", "<Prtg>"]
    lines += value_result(first_name, first_value)
    lines += value_result(second_name, second_value, "Bytes")
    for result in value_results:
        lines += result
    return crlf(*lines, "", f"<Text>{message}</Text>", "", "</Prtg>", "")


FLOAT = "<Float>1</Float>"
LIMITS = "<LimitMode>1</LimitMode>"

# Channel lines for the typed values of the simulated PLC's DB30 and for its counting inputs
# (byte i = i).
VALUE_CHANNEL_LINES = [
    "Channel....: DB30.DBD0:REAL 'Tank level' m3 warn=1..8.5 error=0.5..9.5",
    "Channel....: DB30.DBW4:INT 'Boiler temperature' \xb0C scale=0.1 warn=..85",
    "Channel....: %DB30.DBX6.0 'Pump on' ok=1",
    "Channel....: db30.dbx6.1 'Door open' ok=0",
    "Channel....: DB30.DBW8:S5TIME 'Run-on time' s",
    "Channel....: DB30.DBD14:DINT 'Batch counter'",
    "Channel....: E1.0 'Input 1.0' ok=1",
    "Channel....: IW2:INT 'Pressure' bar scale=0.5 error=..9",
    "Channel....: %ID4:DINT 'Input word 4'",
    "Channel....: IW64:INT 'Far input'",
]
# The REAL at DB30.DBD10 is NaN.
NAN_CHANNEL_LINE = "Channel....: DB30.DBD10:REAL 'Broken level' m"
LOGO_SETTINGS = {"SPS-Type...": "LOGO!", "SPS-Local..": "10.00", "SPS-Remote.": "20.00"}
# DB1, the LOGO!'s variable memory: 53 37 2D 33 30 30 20 43 50 55 3A 00 FF 24 5F 2E.
LOGO_CHANNEL_LINES = [
    "Channel....: VW12:INT 'Level' cm",
    "Channel....: V12.7 'Alarm' ok=0",
    "Channel....: vb11 'Zero byte'",
    "Channel....: VD14:DWORD 'Past the block'",
]

TANK = value_result("Tank level", "4.25", "m3", FLOAT, LIMITS,
                    "<LimitMinWarning>1</LimitMinWarning>", "<LimitMaxWarning>8.5</LimitMaxWarning>",
                    "<LimitMinError>0.5</LimitMinError>", "<LimitMaxError>9.5</LimitMaxError>")
BOILER = value_result("Boiler temperature", "85.3", "&#176;C", FLOAT, LIMITS,
                      "<LimitMaxWarning>85</LimitMaxWarning>")
PUMP = value_result("Pump on", "1", None, LIMITS, "<LimitMinError>1</LimitMinError>")
DOOR = value_result("Door open", "0", None, LIMITS, "<LimitMaxError>0</LimitMaxError>")
RUN_ON = value_result("Run-on time", "90", "s", FLOAT)
DB30_MESSAGE = "(SPS) Boiler room: DBase-Reading: DBase=30,Strt=0,No=10"
DB30_RANGE_VALUES = ["SPS Value Tank level: 4.25 m3", "SPS Value Boiler temperature: 85.3 \xb0C",
                     "SPS Value Pump on: 1", "SPS Value Door open: 0", "SPS Value Run-on time: 90 s",
                     "SPS Value Batch counter: not in this read",
                     "SPS Value Input 1.0: not in this read", "SPS Value Pressure: not in this read",
                     "SPS Value Input word 4: not in this read",
                     "SPS Value Far input: not in this read"]

# Reads of the simulated PLC with value channels: profile settings, profile lines after the test
# profile's, area request, Output-Form line of Ludmark.Ini (None: no file), standard output, the
# trace lines after the dump.
VALUE_CHANNEL_READS = [
    # Three channels inside the inputs read, the one at IW64 and those of DB30 outside.
    ({}, VALUE_CHANNEL_LINES, "Inputs,Strt=0,No=8", None, value_document(
        ("Start at position", 0), ("Data-Bytes read", 8), [
            value_result("Input 1.0", "1", None, LIMITS, "<LimitMinError>1</LimitMinError>"),
            value_result("Pressure", "257.5", "bar", FLOAT, LIMITS,
                         "<LimitMaxError>9</LimitMaxError>"),
            value_result("Input word 4", "67438087")],
        "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"),
     ["SPS Value Tank level: not in this read",
      "SPS Value Boiler temperature: not in this read",
      "SPS Value Pump on: not in this read", "SPS Value Door open: not in this read",
      "SPS Value Run-on time: not in this read", "SPS Value Batch counter: not in this read",
      "SPS Value Input 1.0: 1", "SPS Value Pressure: 257.5 bar",
      "SPS Value Input word 4: 67438087", "SPS Value Far input: not in this read"]),
    # A whole-block upload holds every value of DB30, the NaN's block, whose line is left out.
    ({}, VALUE_CHANNEL_LINES, "DataBase,DbNo=30", None, value_document(
        ("DBase-Record", 30), ("DataBase-Size", 20),
        [TANK, BOILER, PUMP, DOOR, RUN_ON, value_result("Batch counter", "123456")],
        "(SPS) Boiler room: DB-Reading: DataBase,DbNo=30 /"),
     DB30_RANGE_VALUES[:5] + ["SPS Value Batch counter: 123456"] + DB30_RANGE_VALUES[6:]),
    # The NaN lies outside a range read of DB30's first ten bytes, so it does not matter there.
    ({}, VALUE_CHANNEL_LINES + [NAN_CHANNEL_LINE], "DBase=30,Strt=0,No=10", None, value_document(
        ("Start at position", 0), ("Data-Bytes read", 10), [TANK, BOILER, PUMP, DOOR, RUN_ON],
        DB30_MESSAGE),
     DB30_RANGE_VALUES + ["SPS Value Broken level: not in this read"]),
    ({}, VALUE_CHANNEL_LINES, "DBase=30,Strt=0,No=10", "Output-Form: Statistic", crlf(
        "Message.Start_at_position: Start at position (#)", "Statistic.Start_at_position: 0", "",
        "Message.Data-Bytes_read: Data-Bytes read (Bytes)", "Statistic.Data-Bytes_read: 10", "",
        "Message.Tank_level: Tank level (m3)", "Statistic.Tank_level: 4.25", "",
        "Message.Boiler_temperature: Boiler temperature (\xb0C)",
        "Statistic.Boiler_temperature: 85.3", "",
        "Message.Pump_on: Pump on (#)", "Statistic.Pump_on: 1", "",
        "Message.Door_open: Door open (#)", "Statistic.Door_open: 0", "",
        "Message.Run-on_time: Run-on time (s)", "Statistic.Run-on_time: 90", "",
        "# " + DB30_MESSAGE, ""),
     DB30_RANGE_VALUES),
    ({}, VALUE_CHANNEL_LINES, "DBase=30,Strt=0,No=10", "Output-Form: Context", crlf(
        "ConText.Start_at_position 0, <Start at position (#)>",
        "ConText.Data-Bytes_read 10, <Data-Bytes read (Bytes)>",
        "ConText.Tank_level 4.25, <Tank level (m3)>",
        "ConText.Boiler_temperature 85.3, <Boiler temperature (\xb0C)>",
        "ConText.Pump_on 1, <Pump on (#)>",
        "ConText.Door_open 0, <Door open (#)>",
        "ConText.Run-on_time 90, <Run-on time (s)>",
        "# " + DB30_MESSAGE, ""),
     DB30_RANGE_VALUES),
    # A NaN inside the read leaves out its channel with a warning; the others are reported.
    ({}, VALUE_CHANNEL_LINES + [NAN_CHANNEL_LINE], "DataBase,DbNo=30", None, crlf(
        "", "<Prtg>", *value_result("DBase-Record", 30, None, "<Warning>1</Warning>"),
        *value_result("DataBase-Size", 20, "Bytes"),
        *TANK, *BOILER, *PUMP, *DOOR, *RUN_ON, *value_result("Batch counter", "123456"), "",
        "<Text>(SPS) Boiler room: DB-Reading: DataBase,DbNo=30 / / missing 'Broken level' "
        "DB30.DBD10: REAL is not a number</Text>", "", "</Prtg>", ""),
     DB30_RANGE_VALUES[:5] + ["SPS Value Batch counter: 123456"] + DB30_RANGE_VALUES[6:]
     + ["SPS Value Broken level: missing, DB30.DBD10: REAL is not a number"]),
    ({}, [NAN_CHANNEL_LINE], "DataBase,DbNo=30", "Output-Form: Context", crlf(
        "ConText.DBase-Record 30, <DBase-Record (#)>",
        "ConText.DataBase-Size 20, <DataBase-Size (Bytes)>",
        "# (SPS) Boiler room: DB-Reading: DataBase,DbNo=30 / / missing 'Broken level' DB30.DBD10: "
        "REAL is not a number", ""),
     ["SPS Value Broken level: missing, DB30.DBD10: REAL is not a number"]),
    # A LOGO!'s variable memory V is DB1.
    (LOGO_SETTINGS, LOGO_CHANNEL_LINES, "DBase=1,Strt=0,No=16", None, value_document(
        ("Start at position", 0), ("Data-Bytes read", 16), [
            value_result("Level", "-220", "cm"),
            value_result("Alarm", "1", None, LIMITS, "<LimitMaxError>0</LimitMaxError>"),
            value_result("Zero byte", "0")],
        "(SPS) Boiler room: DBase-Reading: DBase=1,Strt=0,No=16"),
     ["SPS Value Level: -220 cm", "SPS Value Alarm: 1", "SPS Value Zero byte: 0",
      "SPS Value Past the block: not in this read"]),
]


def file_text(data):
    """The str whose latin-1 encoding is the bytes `data`: how a test writes given bytes into a
    file through SensorHome.write."""
    return data.decode("latin-1")


# A profile as users write them: the description saved by Notepad as "ANSI" (Windows-1252), the
# data block line as UTF-8. The closing message of DataBase,DbNo=10 then is written in ASCII with
# character references, and a strict parser reads the characters back whatever it assumes.
ENCODED_DESCRIPTION = file_text("K\u00fchlhaus S\u00fcd \u20ac".encode("cp1252"))
ENCODED_DB_LINE = file_text("* DB10: L\u00fcftung \u00b0C".encode("utf-8"))
ENCODED_MESSAGE = "(SPS) K\u00fchlhaus S\u00fcd \u20ac: DB-Reading: DataBase,DbNo=10 / L\u00fcftung \u00b0C"
ENCODED_MESSAGE_WRITTEN = ("(SPS) K&#252;hlhaus S&#252;d &#8364;: DB-Reading: DataBase,DbNo=10 / "
                           "L&#252;ftung &#176;C")

UTF8_MARK = b"\xef\xbb\xbf"
# A file saved as UTF-16 in either byte order: its mark and the encoding of what follows.
UTF16_FORMS = [(b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be")]


def utf16_error(file_name):
    return f"Error 1009: {file_name} is saved as UTF-16: save it as UTF-8 or ANSI"


def byte_order_mark_runs(profile_lines):
    """Runs of `Profiler.Prf Inputs,Strt=0,No=8` in a home holding files saved with a byte order
    mark, for the test profile `profile_lines` (without its comment line, so that the mark stands
    right before the first setting): description, the files as name -> (mark, encoding, lines),
    standard output."""
    read = range_document(0, 8, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8")
    statistic = LINE_FLAVOUR_READS[0]
    runs = [
        ("profile with a UTF-8 mark", {"Profiler.Prf": (UTF8_MARK, "latin-1", profile_lines)},
         read),
        ("Ludmark.Ini with a UTF-8 mark", {
            "Profiler.Prf": (b"", "latin-1", profile_lines),
            "Ludmark.Ini": (UTF8_MARK, "latin-1", [statistic[0]])},
         statistic[2]),
    ]
    for mark, encoding in UTF16_FORMS:
        runs += [
            (f"profile in {encoding}", {"Profiler.Prf": (mark, encoding, profile_lines)},
             early_error_document(utf16_error("Profiler.Prf"))),
            (f"profile in {encoding}, Context selected", {
                "Profiler.Prf": (mark, encoding, profile_lines),
                "Ludmark.Ini": (b"", "latin-1", ["Output-Form: Context"])},
             crlf(utf16_error("Profiler.Prf"))),
            # The flavour it would select cannot be read: the error is written in Xml.
            (f"Ludmark.Ini in {encoding}", {
                "Profiler.Prf": (b"", "latin-1", profile_lines),
                "Ludmark.Ini": (mark, encoding, ["Output-Form: Context"])},
             early_error_document(utf16_error("Ludmark.Ini"))),
        ]
    return runs


# The TCP port the connection-setting tests start the simulated PLC on.
SIMULATOR_PORT = 10102


def connection_setting_runs(address):
    """Runs of the test profile at `address` against the simulated PLC on SIMULATOR_PORT: the
    profile's connection settings, standard output and the trace messages of
    `Profiler.Prf Inputs,Strt=0,No=2` (the clock masked as harness.MASKED_CLOCK_LINE)."""
    def trace(settings_line, *connection):
        identity = [IDENTITY_LINE, "SNS Params: Plant Inputs,Strt=0,No=2",
                    f"SNS IP={address},SPS=S7-300"]
        settings = [settings_line] if settings_line else []
        return [*identity, *settings, "SPS Starting Connection...", "SPS Connection-Type: PG",
                *connection, "SPS Ending Connection..."]

    read = range_document(0, 2, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=2")
    reading = [
        "SPS Unit Connection: OK",
        f"SPS Connected: {address} Rack=0, Slot=2",
        "PDU Requested = 480",
        "PDU Negotiated = 480",
        "PDU Date/Time: DD.MM.YY hh:mm",
        "SPS Get Inputs: Start=0, Items=2, Size=2",
        "SPS Inputs-Read: OK",
        "SPS Data-Bytes read: 2 Bytes",
        "DMP 00 01  .. .. .. .. .. .. .. .. .. .. .. ..",
    ]

    def refused(port):
        return ["SPS Connection failed - Retry",
                "SPS Unit Connection --> SPS TCP : Connection refused" + tried(address, port)]

    def refused_document(port):
        return error_document(
            "Unit Connection: SPS TCP : Connection refused" + tried(address, port))

    return [
        ({"SPS-Port...": str(SIMULATOR_PORT)}, read,
         trace(f"SNS Connection: Port={SIMULATOR_PORT}", *reading)),
        ({"SPS-Port...": str(SIMULATOR_PORT), "SPS-Timeout": "2500", "SPS-Ping...": "off"}, read,
         trace(f"SNS Connection: Port={SIMULATOR_PORT}, Timeout=2500 ms, Ping=off", *reading)),
        # Blanks and tabs after the values, as an editor leaves them unseen, change nothing.
        ({"SPS-Port...": f"{SIMULATOR_PORT} ", "SPS-Timeout": "2500\t", "SPS-Ping...": "off \t"},
         read, trace(f"SNS Connection: Port={SIMULATOR_PORT}, Timeout=2500 ms, Ping=off", *reading)),
        # Another port, or none (102), finds nothing listening; the error names the port tried.
        ({"SPS-Port...": str(SIMULATOR_PORT + 1)}, refused_document(SIMULATOR_PORT + 1),
         trace(f"SNS Connection: Port={SIMULATOR_PORT + 1}", *refused(SIMULATOR_PORT + 1))),
        ({}, refused_document(102), trace(None, *refused(102))),
        # A value out of range, or an address that is none, ends the run before the trace has a
        # line.
        ({"SPS-Port...": "70000"},
         early_error_document("Error 1011: SPS-Port 70000 invalid, allowed: 1 to 65535..."), []),
        *(({"IP-Addr....": wrong, "SPS-Port...": str(SIMULATOR_PORT)},
           early_error_document(f"Error 1011: IP-Addr {wrong} invalid, allowed: an IPv4 address "
                                "such as 192.0.2.10, not a host name..."), [])
          for wrong in ("127.0.0.811", "localhost")),
    ]


# Values: every value channel of a profile in one run. The Read time channel's milliseconds
# differ from run to run: masked_read_time() writes them as READ_TIME in every flavour.
READ_TIME = "MS"
READ_TIME_VALUES = [
    r"(<Channel>Read time</Channel>\r\n<Unit>TimeResponse</Unit>\r\n<Value>)(\d+)(</Value>)",
    r"(Statistic\.Read_time: )(\d+)(\r\n)",
    r"(ConText\.Read_time )(\d+)(, )",
]


def masked_read_time(stdout):
    """`stdout` with the Read time channel's value as READ_TIME, and that value (None when the
    output has no Read time channel)."""
    for pattern in READ_TIME_VALUES:
        match = re.search(pattern, stdout)
        if match:
            return stdout[:match.start(2)] + READ_TIME + stdout[match.end(2):], int(match[2])
    return stdout, None


def cpu_state_result(value):
    """The CPU's mode as a run that checks it reports it: 1 RUN, 2 STARTUP, 3 HOLD, 0 STOP, shown
    with the lookup that ships with the sensor."""
    return ["", "<Result><Channel>CPU state</Channel>", "<Unit>Custom</Unit>",
            f"<Value>{value}</Value>", "<ValueLookup>ludmark.cpustate</ValueLookup></Result>"]


def values_document(results, message, warning=False, cpu_state=1, texts=0):
    """A Values run in Xml: the run's own channels Values read (the number of `results`, which
    are the lines of each value channel as value_result gives them, and of the `texts` the message
    tells) and Read time, the CPU's mode (`cpu_state`; None where it is left out), the value
    channels and the closing message. With `warning`, the first result carries the warning."""
    lines = ["", "<Prtg>"]
    lines += value_result("Values read", len(results) + texts, None,
                          *(["<Warning>1</Warning>"] if warning else []))
    lines += ["", "<Result><Channel>Read time</Channel>", "<Unit>TimeResponse</Unit>",
              f"<Value>{READ_TIME}</Value></Result>"]
    if cpu_state is not None:
        lines += cpu_state_result(cpu_state)
    for result in results:
        lines += result
    return crlf(*lines, "", f"<Text>{message}</Text>", "", "</Prtg>", "")


# The simulated PLC's bytes, known independently of the sensor: inputs byte i = i mod 256,
# outputs 255 - i mod 256, flags a text of 31 bytes then 3 i mod 256, DB10 0x30 + i, DB20 i mod 251.
INPUT_BYTES = bytes(i % 256 for i in range(1024))
OUTPUT_BYTES = bytes(255 - i % 256 for i in range(1024))
FLAG_BYTES = b"Flags of ludmark-plcsim: $-_.:!" + bytes(3 * i % 256 for i in range(31, 1024))
DB10_BYTES = bytes(0x30 + i for i in range(100))
DB20_BYTES = bytes(i % 251 for i in range(65535))

# A machine's values in five memories, and what the simulated PLC holds there.
FIVE_MEMORY_LINES = [
    "Channel....: DB30.DBD0:REAL 'Tank level' m3 warn=1..8.5 error=0.5..9.5",
    "Channel....: DB10.DBW2:INT 'Setpoint'",
    "Channel....: MB40 'Flag byte'",
    "Channel....: IW64:INT 'Pressure raw'",
    "Channel....: Q2.0 'Valve open' ok=1",
    "Channel....: QW6:WORD 'Output word'",
]
FIVE_MEMORY_VALUES = [
    ("Tank level", "4.25", "m3"),
    ("Setpoint", str(int.from_bytes(DB10_BYTES[2:4], "big", signed=True)), None),
    ("Flag byte", str(FLAG_BYTES[40]), None),
    ("Pressure raw", str(int.from_bytes(INPUT_BYTES[64:66], "big", signed=True)), None),
    ("Valve open", str(OUTPUT_BYTES[2] & 1), None),
    ("Output word", str(int.from_bytes(OUTPUT_BYTES[6:8], "big")), None),
]
FIVE_MEMORY_RESULTS = [
    TANK,
    value_result("Setpoint", FIVE_MEMORY_VALUES[1][1]),
    value_result("Flag byte", FIVE_MEMORY_VALUES[2][1]),
    value_result("Pressure raw", FIVE_MEMORY_VALUES[3][1]),
    value_result("Valve open", FIVE_MEMORY_VALUES[4][1], None, LIMITS,
                 "<LimitMinError>1</LimitMinError>"),
    value_result("Output word", FIVE_MEMORY_VALUES[5][1]),
]
FIVE_MEMORY_MESSAGE = "(SPS) Boiler room: Values-Reading: Values"
# The merged items of the five memories, in the order of the request.
FIVE_MEMORY_ITEMS = [("Inputs", 64, 2), ("Outputs", 2, 6), ("Markers", 40, 1), ("DB10", 2, 2),
                     ("DB30", 0, 4)]


# The line flavours with value channels: (Output-Form line, channel lines, area request, standard
# output with the read time as READ_TIME). Statistic shows ten channels, so a Values run of ten
# values shows eight beside its two and says so; a tab in a name is a blank, "_" in a line's name.
LINE_FLAVOUR_CHANNELS = [
    ("Output-Form: Statistic",
     [f"Channel....: DB20.DBB{byte} 'Byte {byte}'" for byte in range(10)], "Values", crlf(
         "Message.Values_read: Values read (#)", "Statistic.Values_read: 10", "",
         "Message.Read_time: Read time (ms)", f"Statistic.Read_time: {READ_TIME}", "",
         "Message.CPU_state: CPU state (#)", "Statistic.CPU_state: 1", "",
         *[line for byte in range(7) for line in (f"Message.Byte_{byte}: Byte {byte} (#)",
                                                  f"Statistic.Byte_{byte}: {byte}", "")],
         "# (SPS) Boiler room: Values-Reading: Values / 3 channels left out: Statistic shows the "
         "first 10",
         "")),
    ("Output-Form: Context", ["Channel....: DB30.DBD0:REAL 'Tank\tlevel' m3"],
     "DBase=30,Strt=0,No=8", crlf(
         "ConText.Start_at_position 0, <Start at position (#)>",
         "ConText.Data-Bytes_read 8, <Data-Bytes read (Bytes)>",
         "ConText.Tank_level 4.25, <Tank level (m3)>",
         "# (SPS) Boiler room: DBase-Reading: DBase=30,Strt=0,No=8",
         "")),
]
