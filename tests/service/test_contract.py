"""tauravatd's real answers against its OpenAPI document. Every answer the tests provoke goes
through one check: its status is one the document lists for that operation (never by a
`default`), and its body validates against the schema given for that status, with no field the
document does not name. The printers are the built-in emulator (--emulator), kestra-emu in a
process of its own for the faults, a port that does not exist and a terminal that never
answers."""
import json
import os
import pathlib
import pty
import re
import shutil
import tempfile
import threading
import time
import unittest
import urllib.parse

import jsonschema

from service_harness import Emulator, Tauravatd, paid_sale, wait_for

DOCUMENT = json.loads(pathlib.Path(os.environ["OPENAPI"]).read_text(encoding="utf-8"))
TOKEN = "contract-test-token-0123456789"
RECEIPTS = "/v1/printers/{name}/receipts"


# The document's schemas as plain JSON Schema, strict: references resolved, `nullable` as a
# null alternative, and every object closed to the properties it names, so that an answer with
# an undocumented field fails.
def lookup(reference):
    target = DOCUMENT
    for part in reference.lstrip("#/").split("/"):
        target = target[part]
    return target


def strict_schema(schema):
    if isinstance(schema, list):
        return [strict_schema(item) for item in schema]
    if not isinstance(schema, dict):
        return schema
    if "$ref" in schema:
        return strict_schema(lookup(schema["$ref"]))
    converted = {key: strict_schema(value) if key not in ("example", "enum", "default") else value
                 for key, value in schema.items() if key != "nullable"}
    if "properties" in converted:
        converted["properties"] = {name: strict_schema(value)
                                   for name, value in schema["properties"].items()}
        converted.setdefault("additionalProperties", False)
    if schema.get("nullable"):
        return {"anyOf": [{"type": "null"}, converted]}
    return converted


FORMATS = jsonschema.FormatChecker()


@FORMATS.checks("date-time")
def is_date_time(text):
    return not isinstance(text, str) or bool(
        re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)", text))


def operation_of(method, template):
    return DOCUMENT["paths"].get(template, {}).get(method.lower())


def start_service(work, extra_config=None, printers=()):
    """tauravatd with the built-in emulator as "demo" besides `printers`, once it answers."""
    started = Tauravatd(work, ["--emulator"], dict(extra_config or {}, printers=list(printers)),
                        token=TOKEN)
    started.wait_listening()
    return started


class ContractTest(unittest.TestCase):
    """Each request names the document's path and its parameters; the answer is checked
    against the document before the test looks at it."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tauravatd-contract-")
        # A terminal whose far end is read and never answered: a printer that is silent.
        cls.mute_master, mute_slave = pty.openpty()
        cls.mute_path = os.ttyname(mute_slave)
        os.close(mute_slave)
        threading.Thread(target=cls.drain, args=(cls.mute_master,), daemon=True).start()
        # kestra-emu in its own process, steered through its control socket.
        cls.emulator = Emulator(cls.work, "faulty", "--rates", "23,8,5,0,Z,R,R")
        cls.service = start_service(cls.work, {"receipt_wait_ms": 30000}, [
            {"name": "faulty", "device": cls.emulator.path, "timeout_ms": 500},
            {"name": "ghost", "device": os.path.join(cls.work, "no-such-port")},
            {"name": "mute", "device": cls.mute_path, "timeout_ms": 200},
        ])
        cls.service.wait_printers("demo", "faulty")

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.emulator.stop()
        os.close(cls.mute_master)
        shutil.rmtree(cls.work, ignore_errors=True)

    @staticmethod
    def drain(master):
        try:
            while os.read(master, 4096):
                pass
        except OSError:
            pass

    # Sends `method` to `template` with its path parameters and query, checks the answer
    # against the document, and gives it.
    def call(self, method, template, body=None, query=None, service=None, headers=None, **params):
        path = template
        for name, value in params.items():
            path = path.replace("{%s}" % name, urllib.parse.quote(value, safe=""))
        if query:
            path += "?" + urllib.parse.urlencode(query)
        answer = (service or self.service).call(method, path, body, headers)
        self.assertNotEqual(answer.status, 0, "%s %s: no answer" % (method, path))
        self.check(method, template, path, answer)
        return answer

    def check(self, method, template, path, answer):
        where = "%s %s answered %d %s" % (method, path, answer.status, answer.text[:300])
        operation = operation_of(method, template)
        self.assertIsNotNone(operation, "%s %s is not in the document" % (method, template))
        response = operation["responses"].get(str(answer.status))
        self.assertIsNotNone(response, where + ": the status is not documented for it")
        while "$ref" in response:
            response = lookup(response["$ref"])
        for header, described in response.get("headers", {}).items():
            if header.lower() in answer.headers:
                jsonschema.validate(self.header_value(answer.headers[header.lower()], described),
                                    strict_schema(described["schema"]))
        content = response.get("content", {})
        media = answer.headers.get("content-type", "").split(";")[0]
        self.assertIn(media, content, where + ": not the documented media type")
        if media == "application/json":
            validator = jsonschema.Draft7Validator(strict_schema(content[media]["schema"]),
                                                   format_checker=FORMATS)
            problems = ["%s: %s" % ("/".join(map(str, e.absolute_path)), e.message)
                        for e in validator.iter_errors(answer.body)]
            self.assertEqual(problems, [], where)
            if answer.status >= 400:
                self.assertEqual(answer.body["error"]["status"], answer.status, where)

    @staticmethod
    def header_value(text, described):
        return int(text) if described["schema"].get("type") == "integer" and text.isdigit() \
            else text

    def error_kind(self, answer):
        return answer.body["error"]["kind"], answer.body["error"]["code"]


class ServiceAndPrinters(ContractTest):
    def test_health_metrics_the_document_and_the_printers(self):
        health = self.call("GET", "/v1/health")
        self.assertEqual((health.status, health.body["status"]), (200, "degraded"))
        self.assertEqual(self.call("GET", "/metrics").status, 200)
        served = self.call("GET", "/v1/openapi.json")
        self.assertEqual((served.status, served.body), (200, DOCUMENT))
        printers = self.call("GET", "/v1/printers").body["printers"]
        self.assertEqual([p["name"] for p in printers], ["faulty", "ghost", "mute", "demo"])
        ghost = self.call("GET", "/v1/printers/{name}", name="ghost")
        self.assertEqual(ghost.body["connection"], "offline")
        missing = self.call("GET", "/v1/printers/{name}", name="nope")
        self.assertEqual(missing.status, 404)
        # An error is told from a receipt by the fields a receipt requires.
        receipt = strict_schema({"$ref": "#/components/schemas/Receipt"})
        self.assertFalse(jsonschema.Draft7Validator(receipt).is_valid(missing.body))

    def test_without_the_token_everything_is_refused(self):
        for method, template, params in (("GET", "/v1/health", {}),
                                         ("GET", "/v1/openapi.json", {}),
                                         ("POST", RECEIPTS, {"name": "demo"})):
            answer = self.call(method, template, paid_sale("no-token"),
                               headers={"Authorization": "Bearer wrong-token-0123456789"},
                               **params)
            self.assertEqual((answer.status, answer.headers.get("www-authenticate")),
                             (401, "Bearer"))
        self.assertEqual(self.call("GET", "/v1/printers/{name}/receipts/{id}", name="demo",
                                   id="no-token").status, 404)

    def test_the_page_answers_without_the_token(self):
        page = self.call("GET", "/", headers={"Authorization": ""})
        self.assertEqual(page.status, 200)
        self.assertEqual(self.call("GET", "/web/{file}", file="app.js",
                                   headers={"Authorization": ""}).status, 200)
        self.assertEqual(self.call("GET", "/web/{file}", file="none.js").status, 404)
        refused = self.call("GET", "/v1/events", headers={"Authorization": ""})
        self.assertEqual(refused.status, 401)

    def test_a_wrong_method_or_path_answers_an_error(self):
        for method, path in (("DELETE", "/v1/health"), ("PATCH", "/v1/printers/demo/receipts"),
                             ("GET", "/v2/health")):
            answer = self.service.call(method, path)
            self.assertIn(answer.status, (404, 405), path)
            jsonschema.validate(answer.body, strict_schema(DOCUMENT["components"]["schemas"]
                                                           ["Error"]))
            if answer.status == 405:
                allowed = {m.upper() for m in DOCUMENT["paths"][path.replace("demo", "{name}")]
                           if m != "parameters"}
                self.assertEqual(set(re.split(r",\s*", answer.headers["allow"])), allowed)


class Receipts(ContractTest):
    def test_printed_then_the_same_again_then_another_body(self):
        first = self.call("POST", RECEIPTS, paid_sale("c-1"), name="demo")
        self.assertEqual((first.status, first.body["state"]), (201, "printed"))
        self.assertEqual(first.headers["location"], "/v1/printers/demo/receipts/c-1")
        again = self.call("POST", RECEIPTS, paid_sale("c-1"), name="demo")
        self.assertEqual((again.status, again.body["receipt_number"]),
                         (200, first.body["receipt_number"]))
        other = self.call("POST", RECEIPTS, paid_sale("c-1", price="5.00"), name="demo")
        self.assertEqual((other.status, self.error_kind(other)), (409, ("id_conflict", None)))
        entry = self.call("GET", RECEIPTS + "/{id}", name="demo", id="c-1")
        self.assertEqual((entry.status, entry.body["state"]), (200, "printed"))
        self.assertEqual(self.call("GET", RECEIPTS + "/{id}", name="demo", id="c-9").status, 404)
        self.assertEqual(self.call("POST", RECEIPTS, paid_sale("c-2"), name="nope").status, 404)
        # What the receipt held, as it was taken.
        content = self.call("GET", RECEIPTS + "/{id}/request", name="demo", id="c-1")
        self.assertEqual((content.status, content.body["items"][0]["price"]), (200, "4.99"))
        for name, id in (("demo", "c-9"), ("nope", "c-1")):
            self.assertEqual(self.call("GET", RECEIPTS + "/{id}/request", name=name,
                                       id=id).status, 404)

    def test_bodies_refused_before_the_printer(self):
        for body, kind in ((paid_sale("c-3", price="4.999"), "invalid_request"),
                           (dict(paid_sale("c-3"), tip="1.00"), "invalid_request"),
                           ('{"id": "c-3", "items": [', "invalid_json"),
                           (paid_sale("c-3", name="Kawa Ăñ latte"), "invalid_request")):
            answer = self.call("POST", RECEIPTS, body, name="demo")
            self.assertEqual((answer.status, answer.body["error"]["kind"]), (400, kind), body)
        big = self.call("POST", RECEIPTS, paid_sale("c-4", lines=[{"code": 0,
                                                                  "text": "x" * 70000}]),
                        name="demo")
        self.assertEqual((big.status, big.body["error"]["kind"]), (413, "body_too_large"))

    def test_printers_that_cannot_print_it(self):
        ghost = self.call("POST", RECEIPTS, paid_sale("c-5"), name="ghost")
        self.assertEqual((ghost.status, ghost.body["state"]), (503, "failed"))
        # No sale was made: the same id is tried again, with the same answer.
        self.assertEqual(self.call("POST", RECEIPTS, paid_sale("c-5"), name="ghost").body
                         ["attempts"], 2)
        mute = self.call("POST", RECEIPTS, paid_sale("c-6"), name="mute")
        self.assertEqual((mute.status, mute.body["state"], mute.body["error"]["code"]),
                         (504, "failed", 21))
        self.emulator.steer({"command": "paper-out"})
        try:
            out = self.call("POST", RECEIPTS, paid_sale("c-7"), name="faulty")
        finally:
            self.emulator.steer({"command": "load-paper"})
        self.assertEqual((out.status, out.body["state"], out.body["error"]["code"]),
                         (503, "failed", 109))
        self.emulator.steer({"command": "fault", "rule": "0x06:cancel-receipt"})
        cancelled = self.call("POST", RECEIPTS, paid_sale("c-8"), name="faulty")
        self.assertEqual((cancelled.status, cancelled.body["state"]), (502, "cancelled"))
        printed = self.call("POST", RECEIPTS, paid_sale("c-8"), name="faulty")
        self.assertEqual((printed.status, printed.body["attempts"]), (201, 2))

    def test_a_receipt_still_printing_when_the_wait_runs_out(self):
        quick = start_service(self.work, {"receipt_wait_ms": 1})
        try:
            answer = self.call("POST", RECEIPTS, paid_sale("q-1"), service=quick, name="demo")
            self.assertEqual(answer.status, 202)
            self.assertIn(answer.body["state"], ("queued", "printing"))
            wait_for(lambda: self.call("GET", RECEIPTS + "/{id}", service=quick, name="demo",
                                       id="q-1").body["state"] == "printed", "q-1 printed")
        finally:
            quick.stop()


class Reconciliation(ContractTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.printed = ["r-%d" % i for i in range(5)]
        for id in cls.printed:
            assert cls.service.call("POST", "/v1/printers/demo/receipts",
                                   paid_sale(id)).status == 201
        cls.failed = ["f-%d" % i for i in range(3)]
        for id in cls.failed:
            assert cls.service.call("POST", "/v1/printers/ghost/receipts",
                                   paid_sale(id)).status == 503

    def list(self, name="demo", **query):
        return self.call("GET", RECEIPTS, query=query, name=name)

    def test_pages_go_newest_first_until_next_is_null(self):
        seen, query = [], {"limit": 2}
        while True:
            page = self.list(**query)
            self.assertEqual(page.status, 200)
            seen += [entry["id"] for entry in page.body["receipts"]]
            if page.body["next"] is None:
                break
            self.assertEqual(page.body["next"], seen[-1])
            query["before"] = page.body["next"]
        self.assertEqual(seen, self.printed[::-1])
        everything = self.list()
        self.assertEqual(([e["id"] for e in everything.body["receipts"]], everything.body["next"]),
                         (self.printed[::-1], None))

    def test_state_and_since_filter_and_combine(self):
        self.assertEqual([e["id"] for e in self.list("ghost", state="failed").body["receipts"]],
                         self.failed[::-1])
        self.assertEqual(self.list("ghost", state="unknown").body["receipts"], [])
        self.assertEqual(self.list(state="failed").body["receipts"], [])
        created = self.call("GET", RECEIPTS + "/{id}", name="demo", id="r-0").body["created"]
        later = time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime(time.time() + 3600))
        self.assertEqual(len(self.list(since=created, limit=1000).body["receipts"]), 5)
        self.assertEqual(self.list(since=later).body["receipts"], [])
        # With an offset (its "+" encoded): an hour ago, written as the wall clock an hour east
        # of UTC shows it, is now in UTC, and takes in every entry.
        hour_ago_east = time.strftime("%Y-%m-%dT%H:%M:%S+01:00", time.gmtime())
        self.assertEqual(len(self.list(since=hour_ago_east).body["receipts"]), 5)

    def test_what_cannot_be_listed_is_refused_naming_the_parameter(self):
        for query, field in (({"limit": 0}, "limit"), ({"limit": 1001}, "limit"),
                             ({"limit": "ten"}, "limit"), ({"since": "yesterday"}, "since"),
                             ({"since": "2024-05-01T10:00:00"}, "since"),
                             ({"state": "lost"}, "state"), ({"before": "f-0"}, "before"),
                             ({"before": "no-such"}, "before"), ({"page": 2}, "page")):
            answer = self.list(**query)
            self.assertEqual((answer.status, answer.body["error"]["field"]), (400, field), query)
        self.assertEqual(self.list("nope").status, 404)


class Operations(ContractTest):
    def test_reading_the_printer(self):
        for template in ("/rates", "/clock", "/counters"):
            self.assertEqual(self.call("GET", "/v1/printers/{name}" + template, name="demo")
                             .status, 200)
            self.assertEqual(self.call("GET", "/v1/printers/{name}" + template, name="nope")
                             .status, 404)
        self.assertRegex(self.call("GET", "/v1/printers/{name}/clock", name="demo").body["clock"],
                         r"^\d{4}-\d\d-\d\dT\d\d:\d\d(:\d\d)?$")
        self.assertEqual(self.call("GET", "/v1/printers/{name}/rates", name="ghost").status, 503)
        self.assertEqual(self.call("GET", "/v1/printers/{name}/rates", name="mute").status, 504)

    def test_writing_to_the_printer(self):
        # A rates table the printer does not hold yet (the rates it holds are not written).
        rates = {"confirm": True, "rates": {"A": "22", "B": "8", "C": "5", "D": "0",
                                            "E": "exempt", "F": "reserved", "G": "reserved"}}
        write = lambda body: self.call("PUT", "/v1/printers/{name}/rates", body, name="faulty")
        self.assertEqual(write(dict(rates, confirm=False)).status, 400)
        self.assertEqual(self.call("POST", RECEIPTS, paid_sale("o-1"), name="faulty").status, 201)
        self.assertEqual(self.error_kind(write(rates)), ("printer", 218))
        daily = lambda: self.call("POST", "/v1/printers/{name}/reports/daily", {}, name="faulty")
        self.assertEqual(daily().status, 200)
        empty = daily()
        self.assertEqual((empty.status, self.error_kind(empty)), (409, ("printer", 211)))
        written = write(rates)
        self.assertEqual((written.status, written.body["written"]), (200, True))
        again = write(dict(rates, rates={"A": "22"}))  # held already: nothing written
        self.assertEqual((again.status, again.body["written"]), (200, False))
        forced = write(dict(rates, force=True))
        self.assertEqual((forced.status, forced.body["written"]), (200, True))
        for report, body in (("monthly", {"kind": "short", "month": "2024-13"}),
                             ("period", {"kind": "short", "from": "2024-05-02",
                                         "to": "2024-05-01"}),
                             ("numbers", {"kind": "short", "from": 0, "to": 1})):
            self.assertEqual(self.call("POST", "/v1/printers/{name}/reports/" + report, body,
                                       name="faulty").status, 400, report)
        self.assertEqual(self.call("POST", "/v1/printers/{name}/drawer", {"drawer": 1},
                                   name="faulty").status, 200)
        self.assertEqual(self.call("POST", "/v1/printers/{name}/drawer", {"drawer": 4},
                                   name="faulty").status, 400)


if __name__ == "__main__":
    unittest.main()
