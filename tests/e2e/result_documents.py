"""The sensor's Xml result documents that the tests expect, byte for byte."""

from harness import crlf


def early_error_document(text):
    """An error that ends the run before the PLC is contacted: a document by itself."""
    return crlf("<Prtg>", "", "<Error>1</Error>", f"<Text>{text}</Text>", "", "</Prtg>")


def error_document(text):
    """A run that ends with one error entry."""
    return crlf("", "<Prtg>", "<Error>1</Error>", f"<Text>{text}</Text>", "", "", "</Prtg>", "")


def range_document(start, size, message):
    """A successful range read: its two channels and the closing message."""
    return crlf(
        "",
        "<Prtg>",
        "",
        "<Result><Channel>Start at position</Channel>",
        f"<Value>{start}</Value></Result>",
        "",
        "<Result><Channel>Data-Bytes read</Channel>",
        "<Unit>Custom</Unit>",
        "<CustomUnit>Bytes</CustomUnit>",
        f"<Value>{size}</Value></Result>",
        "",
        f"<Text>{message}</Text>",
        "",
        "</Prtg>",
        "")


def block_document(number, size, message):
    """A successful whole-data-block upload: its two channels and the closing message."""
    return crlf(
        "",
        "<Prtg>",
        "",
        "<Result><Channel>DBase-Record</Channel>",
        f"<Value>{number}</Value></Result>",
        "",
        "<Result><Channel>DataBase-Size</Channel>",
        "<Unit>Custom</Unit>",
        "<CustomUnit>Bytes</CustomUnit>",
        f"<Value>{size}</Value></Result>",
        "",
        f"<Text>{message}</Text>",
        "",
        "</Prtg>",
        "")
