"""The check of a workflow's config against its JSON schema, with one-line messages.

Snakemake's validate() reports a bad value with the whole schema and the
whole config; check() says only the key, the value and the reason, and adds
the key's description from the schema, for example

    config key alphas[1] (gamma shapes of the simulated rates, above 0):
    -1 is less than or equal to the minimum of 0

Numbers inside lists or mappings given with --config (which Snakemake
reads as text there, alphas=[0.5,2] giving the strings '0.5' and '2') are
turned back into numbers first, where the schema asks for numbers, and
true and false (any case) into booleans where it asks for a boolean.
"""

import yaml
from snakemake.exceptions import WorkflowError
from snakemake.utils import validate


def _load(path):
    with open(path, encoding="utf-8") as stream:
        return yaml.safe_load(stream)


def _resolve(schema, root):
    while isinstance(schema, dict) and "$ref" in schema:
        reference = schema["$ref"]
        if not reference.startswith("#/"):
            return schema
        schema = root
        for part in reference[2:].split("/"):
            schema = schema[part]
    return schema


def _subschemas(schema, root):
    """The schema and the parts of its allOf, oneOf and anyOf, resolved."""
    schema = _resolve(schema, root)
    yield schema
    for key in ("allOf", "oneOf", "anyOf"):
        for part in schema.get(key, []) if isinstance(schema, dict) else []:
            yield from _subschemas(part, root)


def _wants(schema, root):
    types = set()
    for part in _subschemas(schema, root):
        kind = part.get("type") if isinstance(part, dict) else None
        types.update(kind if isinstance(kind, list) else [kind] if kind else [])
    return types


def _number(text, types):
    """text as an integer, a number or a boolean where the schema asks for one (and not for text), else text."""
    if "string" in types:
        return text
    if "boolean" in types and text.lower() in ("true", "false"):
        return text.lower() == "true"
    for convert, kind in ((int, "integer"), (float, "number")):
        if kind in types or (kind == "integer" and "number" in types):
            try:
                return convert(text)
            except ValueError:
                pass
    return text


def _coerce(value, schema, root):
    """value with the text of numbers made numbers wherever the schema asks for numbers."""
    parts = [part for part in _subschemas(schema, root) if isinstance(part, dict)]
    if isinstance(value, str):
        return _number(value, _wants(schema, root))
    if isinstance(value, list):
        items = next((part["items"] for part in parts if "items" in part), None)
        return value if items is None else [_coerce(item, items, root) for item in value]
    if isinstance(value, dict):
        properties = {}
        for part in parts:
            properties.update(part.get("properties", {}))
        for key in value:
            if key in properties:
                value[key] = _coerce(value[key], properties[key], root)
    return value


def _description(schema, root, path):
    """The description of the deepest key of path that has one."""
    described = None
    for step in path:
        schema = _resolve(schema, root)
        if isinstance(step, str):
            schema = schema.get("properties", {}).get(step)
        else:
            items = [part.get("items") for part in _subschemas(schema, root) if isinstance(part, dict)]
            schema = next((item for item in items if item is not None), None)
        if schema is None:
            break
        if "description" in schema:
            described = schema["description"]
            continue
        for part in _subschemas(schema, root):
            if isinstance(part, dict) and "description" in part:
                described = part["description"]
                break
    return described


def _key(path):
    text = ""
    for step in path:
        text += "[{}]".format(step) if isinstance(step, int) else ("." if text else "") + str(step)
    return text


def explain(error, schema):
    """A one-line message for the jsonschema ValidationError error."""
    import jsonschema

    if error.validator in ("oneOf", "anyOf") and error.context:
        # The reason of the alternative of the right type (0 for steps: its minimum, not "not null").
        reasons = [reason for reason in error.context if reason.validator != "type"] or list(error.context)
        error = jsonschema.exceptions.best_match(reasons)
    path = list(error.absolute_path)
    message = error.message
    if error.validator == "pattern":
        message = "{!r} is not valid".format(error.instance)
    elif error.validator == "additionalProperties":
        message = message.replace("Additional properties are not allowed", "unknown key")
    elif error.validator == "required":
        message = message.replace("is a required property", "is missing")
    elif error.validator == "not":
        message = "the key is refused"
    where = _key(path) if path else "(top level)"
    described = _description(schema, schema, path) if path else None
    return "config key {}{}: {}".format(where, " ({})".format(described) if described else "", message)


def check(config, schema_path):
    """Validates config with Snakemake's validate(); a bad config raises a WorkflowError with one line."""
    schema = _load(schema_path)
    _coerce(config, schema, schema)
    # A key the schema forbids (not: {}), such as an old name, stops the
    # check first, with the description that says what replaces it.
    for key, part in schema.get("properties", {}).items():
        if key in config and isinstance(part, dict) and part.get("not") == {}:
            raise WorkflowError("The config is not valid: config key {}: {}".format(
                key, part.get("description", "refused")))
    try:
        validate(config, schema_path)
    except WorkflowError as failure:
        import jsonschema

        error = failure.__context__
        if not isinstance(error, jsonschema.exceptions.ValidationError):
            raise
        raise WorkflowError("The config is not valid: " + explain(error, schema)) from None
