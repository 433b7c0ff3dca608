"""What the tests expect of the sensor, byte for byte, shared by the Linux and the wine suites."""

from harness import IDENTITY_LINE, crlf


def early_error_document(text):
    """An error that ends the run before the PLC is contacted: a document by itself."""
    return crlf("<Prtg>", "", "<Error>1</Error>", f"<Text>{text}</Text>", "", "</Prtg>")


def error_document(text):
    """A run that ends with one error entry."""
    return crlf("", "<Prtg>", "<Error>1</Error>", f"<Text>{text}</Text>", "", "", "</Prtg>", "")


def two_channel_document(first, second, message):
    """A successful read: a channel without unit (name, value), one with a unit in Bytes (name,
    value) and the closing message."""
    (first_name, first_value), (second_name, second_value) = first, second
    return crlf(
        "",
        "<Prtg>",
        "",
        f"<Result><Channel>{first_name}</Channel>",
        f"<Value>{first_value}</Value></Result>",
        "",
        f"<Result><Channel>{second_name}</Channel>",
        "<Unit>Custom</Unit>",
        "<CustomUnit>Bytes</CustomUnit>",
        f"<Value>{second_value}</Value></Result>",
        "",
        f"<Text>{message}</Text>",
        "",
        "</Prtg>",
        "")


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
        "# Error: Outputs-Read: SPS CPU : Address out of range",
        "")),
]


def conversion_failures(address):
    """Runs that no stage catches, for the test profile at `address`: profile settings, area
    request, the text that is no number, the trace messages written before the failure."""
    return [
        ({"SPS-Rack...": "A"}, "Inputs,Strt=0,No=8", "A", []),
        ({"SPS-Slot...": "2 "}, "Inputs,Strt=0,No=8", "2 ", []),
        ({}, "Inputs,No=x", "x", [
            IDENTITY_LINE,
            "SNS Params: Plant Inputs,No=x",
            f"SNS IP={address},SPS=S7-300",
            "SPS Starting Connection...",
        ]),
    ]
