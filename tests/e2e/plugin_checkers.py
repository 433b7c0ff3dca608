"""Checkers of the monitoring plug-in formats, written from each format's own rules and not from
Ludmark's writer:

- the Monitoring Plugins development guidelines (which Nagios, Icinga 2, Naemon and Shinken
  follow): a status line "TEXT | PERFDATA", further lines of long text, performance data
  'label'=value[UOM];[warn];[crit];[min];[max] and the threshold range syntax [@][start:][end];
  the units of measurement of the guidelines and those Icinga 2 documents besides;
- Checkmk's local checks: STATE "SERVICE NAME" METRICS TEXT, the metrics
  NAME=VALUE[;[[WARN_LOWER:]WARN_UPPER][;[[CRIT_LOWER:]CRIT_UPPER][;[MIN][;MAX]]]] joined by "|",
  and the state Checkmk computes from them for the state P;
- JSON (RFC 8259) through Python's json module, strictly;
- what Zabbix's JSONPath preprocessing and Telegraf's json_v2 parser make of a JSON object, for
  the path shapes and settings the README's definitions use.

Where the machine has Debian's python3-nagiosplugin, every range is parsed and matched by it too,
and where it has Icinga 2 (Debian's icinga2-bin), every perfdata item is parsed by Icinga's own
parse_performance_data.
"""

import json
import math
import os
import re
import shutil
import subprocess

NAGIOS_STATES = {"OK": 0, "WARNING": 1, "CRITICAL": 2, "UNKNOWN": 3}

# The guidelines' units; then those Icinga 2 documents besides (it normalizes them).
GUIDELINE_UNITS = {"s", "ms", "us", "%", "B", "KB", "MB", "TB", "c"}
ICINGA_UNITS = set()
for prefixes, base in [(["", "K", "M", "G", "T", "P", "E", "Z", "Y"], "B"),
                       (["Ki", "Mi", "Gi", "Ti", "Pi", "Ei", "Zi", "Yi"], "B"),
                       (["", "k", "m", "g", "t", "p", "e", "z", "y"], "b"),
                       (["ki", "mi", "gi", "ti", "pi", "ei", "zi", "yi"], "b"),
                       (["n", "u", "m", "", "k", "M", "G", "T", "P", "E", "Z", "Y"], "A"),
                       (["n", "u", "m", "", "k", "M", "G", "T", "P", "E", "Z", "Y"], "O"),
                       (["n", "u", "m", "", "k", "M", "G", "T", "P", "E", "Z", "Y"], "V"),
                       (["n", "u", "m", "", "k", "M", "G", "T", "P", "E", "Z", "Y"], "W")]:
    ICINGA_UNITS |= {prefix + base for prefix in prefixes}
for prefix in ["n", "u", "m", "", "k", "M", "G", "T", "P", "E", "Z", "Y"]:
    ICINGA_UNITS |= {prefix + unit for unit in ("As", "Am", "Ah", "Wh", "Wm", "Ws")}
ICINGA_UNITS |= {"packets", "ns", "us", "ms", "s", "m", "h", "d", "%", "lm", "dBm",
                 "ng", "ug", "mg", "g", "kg", "t", "C", "F", "K", "ml", "l", "hl", "c"}
UNITS = GUIDELINE_UNITS | ICINGA_UNITS

# The class [-0-9.] as one number, and an exponent, which the guidelines advise against but
# allow, and Icinga 2 reads.
NUMBER = r"-?(?:\d+\.?\d*|\.\d+)(?:e-?\d+)?"


class FormatError(AssertionError):
    pass


def parse_range(range_text):
    """A threshold range [@][start:][end] as (inside, start, end): `inside` is True for "@", which
    alerts inside the range; start and end are floats, infinite where open."""
    match = re.fullmatch(rf"(@?)(?:(~|{NUMBER})?(:))?({NUMBER})?", range_text)
    if match is None or (match[2] is None and match[4] is None):
        raise FormatError(f"not a range: {range_text!r}")
    start = -math.inf if match[2] == "~" else float(match[2]) if match[2] else 0.0
    end = float(match[4]) if match[4] is not None else math.inf
    if start > end:
        raise FormatError(f"range {range_text!r} starts after its end")
    return bool(match[1]), start, end


def alerts(range_text, value):
    """Whether `value` raises the alert of range `range_text`: outside it, or inside after "@"."""
    inside, start, end = parse_range(range_text)
    return (start <= value <= end) == inside


def _perfdata_items(text):
    """Splits performance data into its blank-separated items; a quoted label may hold blanks,
    and two single quotes in it stand for one."""
    items, at = [], 0
    while at < len(text):
        if text[at] == " ":
            at += 1
            continue
        start = at
        if text[at] == "'":
            at += 1
            while True:
                close = text.find("'", at)
                if close < 0:
                    raise FormatError(f"unclosed label in {text[start:]!r}")
                if text.startswith("''", close):
                    at = close + 2
                    continue
                at = close + 1
                break
        blank = text.find(" ", at)
        at = len(text) if blank < 0 else blank
        items.append(text[start:at])
    return items


def parse_perfdatum(item):
    """One 'label'=value[UOM];[warn];[crit];[min];[max] as a dict."""
    if item.startswith("'"):
        match = re.fullmatch(r"'((?:[^']|'')+)'=(.*)", item, re.DOTALL)
        if match is None:
            raise FormatError(f"bad quoted label in {item!r}")
        label = match[1].replace("''", "'")
    else:
        match = re.fullmatch(r"([^'= ]+)=(.*)", item, re.DOTALL)
        if match is None:
            raise FormatError(f"bad label in {item!r}")
        label = match[1]
    if "=" in label:
        raise FormatError(f"label {label!r} holds an equals sign")
    fields = match[2].split(";")
    if len(fields) > 5:
        raise FormatError(f"more than five fields in {item!r}")
    fields += [""] * (5 - len(fields))
    value = re.fullmatch(rf"({NUMBER}|U)(.*)", fields[0])
    if value is None:
        raise FormatError(f"no value in {item!r}")
    unit = value[2]
    if unit and unit not in UNITS:
        raise FormatError(f"unit {unit!r} of {item!r} is none of the guidelines' or Icinga's")
    for limit in fields[3:]:
        if limit and not re.fullmatch(NUMBER, limit):
            raise FormatError(f"min or max {limit!r} of {item!r} is no number")
    for range_text in fields[1:3]:
        if range_text:
            parse_range(range_text)
    return {"item": item, "label": label, "value": float(value[1]), "unit": unit,
            "warn": fields[1], "crit": fields[2], "min": fields[3], "max": fields[4]}


def parse_nagios(stdout):
    """A plug-in's output: (state word, text of the first line, perfdata dicts, long text lines);
    each perfdata dict holds its item as written, too.
    Every line ends in LF alone; perfdata may follow a "|" on the first line and on one line of
    the long text."""
    if not stdout.endswith("\n") or "\r" in stdout:
        raise FormatError(f"lines must end in LF alone: {stdout!r}")
    lines = stdout[:-1].split("\n")
    first, _, perfdata = lines[0].partition("|")
    if perfdata and "|" in perfdata:
        raise FormatError(f"a second '|' on the status line: {lines[0]!r}")
    long_text = []
    for line in lines[1:]:
        text, bar, more = line.partition("|")
        if bar:
            perfdata += " " + more
        long_text.append(text)
    match = re.fullmatch(r"(\S+) (OK|WARNING|CRITICAL|UNKNOWN) - (.*\S)", first.rstrip(" "))
    if match is None:
        raise FormatError(f"status line is not 'SERVICE STATE - text': {lines[0]!r}")
    return match[2], match[3], [parse_perfdatum(item) for item in _perfdata_items(perfdata)], long_text


def perfdata_state(perfdata):
    """The worst state the perfdata's own thresholds give: 2 for a crit range that alerts, else 1
    for a warn range that alerts, else 0."""
    state = 0
    for datum in perfdata:
        if datum["crit"] and alerts(datum["crit"], datum["value"]):
            state = 2
        elif datum["warn"] and alerts(datum["warn"], datum["value"]):
            state = max(state, 1)
    return state


def nagiosplugin_alerts(pairs):
    """For each (range, value): whether Debian's python3-nagiosplugin raises an alert, read by
    the system's own Python, which the package is installed for; None where it is missing."""
    system_python = "/usr/bin/python3"
    if not os.path.exists(system_python):
        return None
    probe = ("import json, sys\n"
             "try:\n    from nagiosplugin import Range\n"
             "except ImportError:\n    print('null'); sys.exit()\n"
             "print(json.dumps([not Range(text).match(value) for text, value in json.load(sys.stdin)]))")
    completed = subprocess.run([system_python, "-c", probe], input=json.dumps(pairs),
                               capture_output=True, text=True, timeout=60, check=True)
    return json.loads(completed.stdout)


def icinga_perfdata(items):
    """Each perfdata item as Icinga 2 parses it (a dict with label, value and unit, the unit as
    Icinga's common base); None where Icinga 2 is missing. An item Icinga rejects fails."""
    icinga = shutil.which("icinga2", path=os.environ.get("PATH", "") + ":/usr/sbin")
    if icinga is None or not items:
        return None if icinga is None else []
    expression = "[" + ", ".join(f"parse_performance_data({json.dumps(item, ensure_ascii=False)})"
                                 for item in items) + "]"
    completed = subprocess.run([icinga, "console", "--eval", expression], capture_output=True,
                               text=True, timeout=60)
    if completed.returncode != 0 or not completed.stdout.startswith("["):
        raise FormatError(f"Icinga 2 rejects {items}: {completed.stdout}{completed.stderr}")
    return json.loads(completed.stdout)


# Checkmk: the service name may hold neither kind of quote; metric names letters, digits and "_".
CHECKMK_LINE = re.compile(r'([0-3P]) "([^"\']+)" (\S+)(?: (.*))?')
CHECKMK_LEVELS = rf"(?:(?:{NUMBER})?:)?(?:{NUMBER})?"
CHECKMK_METRIC = re.compile(rf"([A-Za-z0-9_]+)=({NUMBER})(?:;({CHECKMK_LEVELS})"
                            rf"(?:;({CHECKMK_LEVELS})(?:;({NUMBER})?(?:;({NUMBER})?)?)?)?)?")


def _levels(text):
    """(lower, upper) of a Checkmk level "[LOWER:]UPPER"; None where not given."""
    if not text:
        return None, None
    lower, colon, upper = text.rpartition(":")
    return (float(lower) if colon and lower else None), (float(upper) if upper else None)


def parse_checkmk(stdout):
    """A local check's one line: (state, service name, metric dicts, text)."""
    if not stdout.endswith("\n") or stdout.count("\n") != 1 or "\r" in stdout:
        raise FormatError(f"a local check writes one line ended by LF: {stdout!r}")
    match = CHECKMK_LINE.fullmatch(stdout[:-1])
    if match is None:
        raise FormatError(f"not STATE \"NAME\" METRICS TEXT: {stdout!r}")
    metrics = []
    if match[3] != "-":
        names = set()
        for item in match[3].split("|"):
            metric = CHECKMK_METRIC.fullmatch(item)
            if metric is None:
                raise FormatError(f"bad metric {item!r}")
            if metric[1] in names:
                raise FormatError(f"metric {metric[1]!r} twice")
            names.add(metric[1])
            warn, crit = _levels(metric[3]), _levels(metric[4])
            metrics.append({"name": metric[1], "value": float(metric[2]), "warn": warn, "crit": crit})
    return match[1], match[2], metrics, match[4] or ""


def checkmk_state(metrics):
    """The state Checkmk computes for the state P from the metrics' levels: a level given for
    crit alone counts for warn too; upper levels are reached at the level, lower ones below it."""
    state = 0
    for metric in metrics:
        (warn_low, warn_high), (crit_low, crit_high) = metric["warn"], metric["crit"]
        warn_high = crit_high if warn_high is None else warn_high
        warn_low = crit_low if warn_low is None else warn_low
        value = metric["value"]
        if (crit_high is not None and value >= crit_high) or \
                (crit_low is not None and value < crit_low):
            state = 2
        elif (warn_high is not None and value >= warn_high) or \
                (warn_low is not None and value < warn_low):
            state = max(state, 1)
    return state


def _no_constant(name):
    raise FormatError(f"{name} is no JSON number")


def parse_json(stdout):
    """One JSON object on one line, ended by LF."""
    if not stdout.endswith("\n") or stdout.count("\n") != 1 or "\r" in stdout:
        raise FormatError(f"one line ended by LF: {stdout!r}")
    document = json.loads(stdout, parse_constant=_no_constant)
    if not isinstance(document, dict):
        raise FormatError(f"not an object: {stdout!r}")
    return document


# Zabbix: a JSONPath step that matches nothing fails, and the item becomes "not supported".
NOT_SUPPORTED = "not supported"
ZABBIX_MEMBER = re.compile(r"\$\.(\w+)")
ZABBIX_FILTER_FIRST = re.compile(r"\$\.(\w+)\[\?\(@\.(\w+)=='([^']*)'\)\]\.(\w+)\.first\(\)")


def zabbix_jsonpath(path, document):
    """The value Zabbix's JSONPath step `path` takes from `document`, or NOT_SUPPORTED. Knows a
    member of the root, and a member of the first element of a root array that a filter on
    equality selects; any other path fails the test."""
    member = ZABBIX_MEMBER.fullmatch(path)
    if member:
        value = document.get(member[1])
        return NOT_SUPPORTED if value is None else value
    found = ZABBIX_FILTER_FIRST.fullmatch(path)
    if not found:
        raise FormatError(f"a JSONPath this checker does not know: {path}")
    array, key, wanted, field = found.groups()
    matches = [element[field] for element in document.get(array) or []
               if isinstance(element, dict) and element.get(key) == wanted and field in element]
    return matches[0] if matches else NOT_SUPPORTED


def telegraf_json_v2(config, document):
    """The metrics, each (tags, fields), that Telegraf's json_v2 parser makes of `document` with
    one [[json_v2]] `config` of root fields and objects: each field path names a root member
    (its name the rename, else the path), a null is left out; each object path names a root
    array, whose every object is one metric, its members in `tags` tags (as strings), the others
    fields, but excluded keys and nulls; the root fields are added to every object's metric,
    and without objects they are one metric of their own."""
    root = {}
    for field in config.get("field", []):
        if field["path"] not in document:
            raise FormatError(f"the path {field['path']} doesn't exist")
        if document[field["path"]] is not None:
            root[field.get("rename") or field["path"]] = document[field["path"]]
    objects = []
    for selection in config.get("object", []):
        if selection["path"] not in document:
            raise FormatError(f"the path {selection['path']} doesn't exist")
        for element in document[selection["path"]]:
            tags, fields = {}, {}
            for key, value in element.items():
                if value is None or key in selection.get("excluded_keys", []):
                    continue
                if key in selection.get("tags", []):
                    tags[key] = value if isinstance(value, str) else json.dumps(value)
                else:
                    fields[key] = value
            objects.append((tags, fields | root))
    if objects:
        return objects
    return [({}, root)] if root else []
