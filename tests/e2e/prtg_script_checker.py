"""A checker of the result of PRTG's Script v2 sensor, written from Paessler's JSON schema of that
result (draft-07, "The output format for Paessler Script v2 sensors", Paessler's knowledge base
"Where can I find the JSON schema against which the Script v2 sensor validates my script
output?", and the sensor's manual page), not from Ludmark's writer.

Taken from the published schema as read: "version" the integer 2; "status" one of "ok",
"warning", "error"; "message" a string of at most 2000 characters; "channels" an array of at most
50 distinct items, each a channel that is one of an integer, a float, a counter or a lookup
channel; "version" and "status" required. From the manual: channel ids 10 to 2,147,483,647, up to
50 channels.

The channel definitions' members below (id, name, type, value, kind, display_unit, lookup_name)
follow Paessler's schema and example scripts as far as they could be seen; KINDS, the list of
kinds, could not be confirmed in full and holds the kinds of PRTG's channel units as the schema
names them. The checker also asks what PRTG needs to keep channels apart: no id and no name
twice. Where Python's jsonschema package is installed, the document is checked by it as well.
"""

import json

INT32_MAX = 2147483647

# The kinds of a number channel; "custom" shows its "display_unit".
KINDS = ["count", "custom", "percent", "temperature_celsius", "temperature_fahrenheit",
         "size_bytes", "size_bytes_disk", "size_bytes_file", "size_bytes_memory", "size_bits",
         "time_seconds", "time_milliseconds", "time_microseconds", "time_minutes", "time_hours",
         "time_days", "time_response", "bandwidth_bytes", "bandwidth_bits", "cpu", "speed_disk",
         "speed_net"]


def _number_channel(type_name, value_type):
    return {"properties": {"type": {"const": type_name}, "value": {"type": value_type},
                           "kind": {"type": "string", "enum": KINDS},
                           "display_unit": {"type": "string"}},
            "required": ["type", "value", "kind"]}


SCHEMA = {
    "$schema": "http://json-schema.org/draft-07/schema#",
    "title": "The output format for Paessler Script v2 sensors.",
    "type": "object",
    "properties": {
        "version": {"type": "integer", "const": 2},
        "status": {"type": "string", "enum": ["ok", "warning", "error"]},
        "message": {"type": "string", "maxLength": 2000},
        "channels": {
            "type": "array",
            "items": {"allOf": [
                {"$ref": "#/definitions/channel-schema"},
                {"oneOf": [{"$ref": "#/definitions/channel-integer-schema"},
                           {"$ref": "#/definitions/channel-float-schema"},
                           {"$ref": "#/definitions/channel-counter-schema"},
                           {"$ref": "#/definitions/channel-lookup-schema"}]}]},
            "maxItems": 50,
            "uniqueItems": True,
        },
    },
    "required": ["version", "status"],
    "definitions": {
        "channel-schema": {
            "type": "object",
            "properties": {"id": {"type": "integer", "minimum": 10, "maximum": INT32_MAX},
                           "name": {"type": "string"},
                           "type": {"type": "string"}},
            "required": ["id", "name", "type"],
        },
        "channel-integer-schema": _number_channel("integer", "integer"),
        "channel-float-schema": _number_channel("float", "number"),
        "channel-counter-schema": _number_channel("counter", "integer"),
        "channel-lookup-schema": {
            "properties": {"type": {"const": "lookup"}, "lookup_name": {"type": "string"},
                           "value": {"type": "integer"}},
            "required": ["type", "lookup_name", "value"],
        },
    },
}


class SchemaError(AssertionError):
    pass


def _is_type(value, name):
    if name == "integer":
        return isinstance(value, int) and not isinstance(value, bool)
    if name == "number":
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    return isinstance(value, {"object": dict, "array": list, "string": str}[name])


def _resolve(reference):
    node = SCHEMA
    for part in reference.removeprefix("#/").split("/"):
        node = node[part]
    return node


def validate(value, schema=SCHEMA, where="$"):
    """Raises SchemaError naming the first place in `value` that `schema` refuses."""
    def fail(why):
        raise SchemaError(f"{where}: {why}: {json.dumps(value)[:200]}")

    if "$ref" in schema:
        validate(value, _resolve(schema["$ref"]), where)
    if "type" in schema and not _is_type(value, schema["type"]):
        fail(f"not of type {schema['type']}")
    if "const" in schema and (value != schema["const"] or type(value) is not type(schema["const"])):
        fail(f"not {schema['const']!r}")
    if "enum" in schema and value not in schema["enum"]:
        fail("not one of " + ", ".join(schema["enum"]))
    if "maxLength" in schema and len(value) > schema["maxLength"]:
        fail(f"longer than {schema['maxLength']} characters")
    if "minimum" in schema and value < schema["minimum"]:
        fail(f"below {schema['minimum']}")
    if "maximum" in schema and value > schema["maximum"]:
        fail(f"above {schema['maximum']}")
    if isinstance(value, dict):
        for name in schema.get("required", ()):
            if name not in value:
                fail(f"lacks {name!r}")
        for name, member in schema.get("properties", {}).items():
            if name in value:
                validate(value[name], member, f"{where}.{name}")
    if isinstance(value, list):
        if "maxItems" in schema and len(value) > schema["maxItems"]:
            fail(f"more than {schema['maxItems']} items")
        if schema.get("uniqueItems"):
            texts = [json.dumps(item, sort_keys=True) for item in value]
            if len(set(texts)) != len(texts):
                fail("items not distinct")
        for index, item in enumerate(value):
            if "items" in schema:
                validate(item, schema["items"], f"{where}[{index}]")
    for part in schema.get("allOf", ()):
        validate(value, part, where)
    if "oneOf" in schema:
        matching = 0
        for part in schema["oneOf"]:
            try:
                validate(value, part, where)
                matching += 1
            except SchemaError:
                pass
        if matching != 1:
            fail(f"matches {matching} of the oneOf schemas, not one")


def check(stdout):
    """The result of one run: one JSON object on one line ended by LF, valid by the schema, its
    channels' ids and names each once, a custom kind with its display unit. Returns the object."""
    if not stdout.endswith("\n") or stdout.count("\n") != 1 or "\r" in stdout:
        raise SchemaError(f"not one line ended by LF: {stdout!r}")
    document = json.loads(stdout, parse_constant=lambda name: _raise(f"{name} is no JSON number"))
    validate(document)
    try:
        import jsonschema
    except ImportError:
        jsonschema = None
    if jsonschema is not None:
        jsonschema.validate(document, SCHEMA)
    channels = document.get("channels", [])
    for key in ("id", "name"):
        keys = [channel[key] for channel in channels]
        if len(set(keys)) != len(keys):
            raise SchemaError(f"a channel {key} twice: {keys}")
    for channel in channels:
        if channel.get("kind") == "custom" and not channel.get("display_unit"):
            raise SchemaError(f"a custom kind without its display unit: {channel}")
    return document


def _raise(why):
    raise SchemaError(why)
