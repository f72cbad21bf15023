"""Validates a JSON document against a JSON Schema (draft 2020-12).

Usage: json_schema_validate.py SCHEMA DOCUMENT

Exit status: 0 when the document is valid, 1 when it is not (the reason on
standard error), 77 when python3-jsonschema is missing (the test is then
skipped).
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is missing: nothing validated", file=sys.stderr)
    sys.exit(77)


def main():
    with open(sys.argv[1], encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    with open(sys.argv[2], encoding="utf-8") as document_file:
        document = json.load(document_file)
    errors = sorted(
        jsonschema.Draft202012Validator(schema).iter_errors(document),
        key=lambda error: list(error.absolute_path))
    for error in errors:
        place = "/".join(str(part) for part in error.absolute_path)
        print(f"{place or '(the object)'}: {error.message}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
