#!/usr/bin/env python3
"""Prints one section of README.md as plain text for Notepad: the text of README.txt.

    readme_text.py README.md "Using Ludmark"

The section runs from its "## " heading to the next one. Lines are at most 100 characters where
the words allow it: paragraphs and list items are filled anew, `code` is put in double quotes (a
table's first column, which names its rows, only loses the backticks), **bold** loses its stars
and a link its target. A text in double quotes is not broken across lines, as a reader may type
it (only one too long for a line of its own is). A "### " heading becomes its text underlined
with "-". A table becomes aligned columns, its last column wrapped beside the others; a table
whose first columns leave too little room becomes one block per row, its first cell on a line of
its own, every other cell below it after its header. A code block keeps its four-blank indent
and every line whole, however long: each is an example typed as one line. An example profile (a
block with the setting line "IP-Addr....: ") is the exception: a profile's setting lines must
begin in the first column and stay whole, so it is written unindented and as it is between two
marker lines, ready to be copied into a file.
"""

import re
import sys
import textwrap

WIDTH = 100
CODE_INDENT = "    "
# Below this width the last column of a table is not worth wrapping beside the others.
NARROWEST_LAST_COLUMN = 40
PROFILE_BEGIN = "----- begin of the profile -----"
PROFILE_END = "----- end of the profile -----"
PROFILE_SETTING = re.compile(r"^IP-Addr\.\.\.\.: ", re.M)
# Stands for a blank inside a quoted text while lines are filled, so that no line break falls there.
KEPT_BLANK = "\0"


def section(markdown, title):
    """The lines of the section `title` (its "## " heading), without the heading."""
    text = markdown.split(f"\n## {title}\n", 1)[1]
    return text.split("\n## ", 1)[0].strip("\n").split("\n")


def unbroken(text):
    """`text` with KEPT_BLANK for its blanks, if it fits on a line of its own."""
    return text if len(CODE_INDENT + text) > WIDTH else text.replace(" ", KEPT_BLANK)


def plain(text, quoted=True):
    """Inline Markdown as plain text; code in double quotes, blanks at its ends kept, or bare.
    The blanks of a quoted text or code are KEPT_BLANK until the lines are made."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.replace("**", "")
    parts = re.split(r"(`[^`]*`)", text)
    for index, part in enumerate(parts):
        if index % 2:
            parts[index] = unbroken(f'"{part[1:-1]}"' if quoted else part[1:-1].strip())
        else:
            parts[index] = re.sub(r'"[^"]*"', lambda match: unbroken(match[0]), part)
    return "".join(parts)


def fill(text, first_indent="", indent=""):
    return textwrap.wrap(plain(text), WIDTH, initial_indent=first_indent,
                         subsequent_indent=indent, break_long_words=False,
                         break_on_hyphens=False) or [first_indent.rstrip()]


def cells(row):
    """The cells of a table row; a `|` inside backticks belongs to its cell."""
    parts = re.findall(r"(?:`[^`]*`|[^|`])+|\|", row.strip().strip("|"))
    result, current = [], ""
    for part in parts:
        if part == "|":
            result.append(current)
            current = ""
        else:
            current += part
    result.append(current)
    return [plain(cell.strip(), quoted=column > 0) for column, cell in enumerate(result)]


def table(rows):
    header, body = cells(rows[0]), [cells(row) for row in rows[2:]]
    widths = [max(len(row[column]) for row in [header] + body)
              for column in range(len(header) - 1)]
    last_start = sum(width + 2 for width in widths)
    if WIDTH - last_start >= NARROWEST_LAST_COLUMN:
        lines = []
        for row in [header, ["-" * width for width in widths] + ["-" * len(header[-1])]] + body:
            first = "".join(cell.ljust(width + 2) for cell, width in zip(row, widths))
            lines += textwrap.wrap(row[-1], WIDTH, initial_indent=first,
                                   subsequent_indent=" " * last_start, break_long_words=False,
                                   break_on_hyphens=False) or [first.rstrip()]
        return lines
    lines = []
    label_width = max(len(name) for name in header[1:]) + 2
    for row in body:
        if lines:
            lines.append("")
        lines += fill(row[0])
        for name, cell in zip(header[1:], row[1:]):
            lines += textwrap.wrap(cell, WIDTH, initial_indent=f"    {name + ':':<{label_width}}",
                                   subsequent_indent=" " * (4 + label_width),
                                   break_long_words=False, break_on_hyphens=False)
    return lines


def code(block):
    """A code block: its lines as they are, or an example profile between its markers."""
    lines = [line[len(CODE_INDENT):] for line in block]
    while lines and not lines[-1].strip():
        lines.pop()
    if PROFILE_SETTING.search("\n".join(lines)):
        return [PROFILE_BEGIN] + lines + [PROFILE_END, ""]
    return [CODE_INDENT + line if line else "" for line in lines] + [""]


def convert(lines):
    out = []
    index = 0
    while index < len(lines):
        line = lines[index]
        if not line.strip():
            if out and out[-1] != "":
                out.append("")
            index += 1
        elif line.startswith("### "):
            title = plain(line[4:].strip())
            out += [title, "-" * len(title)]
            index += 1
        elif line.startswith("|"):
            end = index
            while end < len(lines) and lines[end].startswith("|"):
                end += 1
            out += table(lines[index:end])
            index = end
        elif line.startswith(CODE_INDENT) and (not out or out[-1] == ""):
            end = index
            while end < len(lines) and (lines[end].startswith(CODE_INDENT) or
                                        not lines[end].strip()):
                end += 1
            out += code(lines[index:end])
            index = end
        else:
            # A paragraph or a list item, with the lines that continue it.
            marker = re.match(r"(- |\d+\. )", line)
            hanging = " " * len(marker[0]) if marker else ""
            end = index + 1
            while end < len(lines) and lines[end].strip() and not re.match(
                    r"(- |\d+\. |\||### )", lines[end]) and (
                    not marker or lines[end].startswith(hanging)):
                end += 1
            text = " ".join(part.strip() for part in lines[index:end])
            if marker:
                out += fill(text[len(marker[0]):], marker[0], hanging)
            else:
                out += fill(text)
            index = end
    while out and out[-1] == "":
        out.pop()
    return out


def main():
    source, title = sys.argv[1:]
    with open(source, encoding="utf-8") as file:
        markdown = file.read()
    text = "\n".join(convert(section(markdown, title))).replace(KEPT_BLANK, " ")
    sys.stdout.buffer.write((text + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
