"""The simulated PLC's refusals, byte by byte: what it answers a client that speaks raw S7 in
each mode of --model, --put-get, --optimized and --connections. The telegrams expected here are
written from what real CPUs send (a refused job: the 12-byte acknowledge header alone with error
class 0x81, code 0x04; a refused item: its return code and no data; a refused block-info request:
the error in the parameters and return code 0x0A), not from the simulator's code."""

import socket
import struct
import time

import harness

PUT_GET_OFF, S7_1500, S7_300, LIMITED = harness.loopback_addresses(__file__)

ISO_PORT = 102
TIMEOUT = 5.0

PG, OP = 0x01, 0x02
AREA_INPUTS, AREA_FLAGS, AREA_DATA_BLOCK = 0x81, 0x83, 0x84


def tpkt(body):
    return struct.pack(">BBH", 3, 0, 4 + len(body)) + body


def connection_request(connection_type=PG, rack=0, slot=2):
    """A COTP connection request from TSAP 01.00 to the CPU in `rack`, `slot`."""
    return tpkt(bytes([17, 0xE0, 0, 0, 0, 1, 0, 0xC0, 1, 0x0A, 0xC1, 2, 1, 0, 0xC2, 2,
                       connection_type, rack * 32 + slot]))


def s7(header_type, sequence, parameters, data=b""):
    """An S7 telegram in a COTP data telegram."""
    header = struct.pack(">BBHHHH", 0x32, header_type, 0, sequence, len(parameters), len(data))
    return tpkt(bytes([2, 0xF0, 0x80]) + header + parameters + data)


def read_item(area, number, start, count):
    return struct.pack(">BBBBHHB", 0x12, 0x0A, 0x10, 0x02, count, number, area) + \
        (start * 8).to_bytes(3, "big")


def read_request(sequence, *items):
    return s7(0x01, sequence, bytes([0x04, len(items)]) + b"".join(items))


def block_info_request(sequence, number):
    return s7(0x07, sequence, bytes([0x00, 0x01, 0x12, 0x04, 0x11, 0x43, 0x03, 0x00]),
              bytes([0xFF, 0x09, 0x00, 0x08, 0x30, 0x41]) + b"%05d" % number + b"A")


class RawClient:
    """One ISO-on-TCP connection to the simulator; each answer is returned as its S7 bytes, after
    the TPKT and the three COTP bytes."""

    def __init__(self, address):
        self.socket = socket.create_connection((address, ISO_PORT), timeout=TIMEOUT)

    def close(self):
        self.socket.close()

    def receive(self):
        """One TPKT telegram, or None when the simulator closed the connection."""
        head = self._exactly(4)
        if head is None:
            return None
        return self._exactly(struct.unpack(">H", head[2:])[0] - 4)

    def exchange(self, telegram):
        self.socket.sendall(telegram)
        answer = self.receive()
        if answer is None:
            raise AssertionError("the simulator closed the connection instead of answering")
        return answer[3:] if answer[1] == 0xF0 else answer

    def connect(self, **request):
        confirm = self.exchange(connection_request(**request))
        if confirm[1] != 0xD0:
            raise AssertionError(f"no connection confirm: {confirm.hex(' ')}")
        negotiation = bytes([0xF0, 0, 0, 1, 0, 1, 0x01, 0xE0])
        self.exchange(s7(0x01, 1, negotiation))
        return self

    def _exactly(self, size):
        data = b""
        while len(data) < size:
            try:
                chunk = self.socket.recv(size - len(data))
            except ConnectionResetError:
                return None
            if not chunk:
                return None
            data += chunk
        return data


def connected(test, address, **request):
    client = RawClient(address).connect(**request)
    test.addCleanup(client.close)
    return client


def header_only(sequence, error):
    """A job refused as a whole: the acknowledge header without parameters and data."""
    return struct.pack(">BBHHHHH", 0x32, 0x02, 0, sequence, 0, 0, error)


def read_answer(sequence, *items):
    """An acknowledge with data of `items`, each (return code, transport size, data)."""
    data = b""
    for code, size, payload in items:  # of even lengths: no fill byte between items
        length = len(payload) * 8 if size == BYTES else len(payload)
        data += bytes([code, size]) + struct.pack(">H", length) + payload
    return struct.pack(">BBHHHHH", 0x32, 0x03, 0, sequence, 2, len(data), 0) + \
        bytes([0x04, len(items)]) + data


def block_info_refusal(sequence, error):
    return struct.pack(">BBHHHH", 0x32, 0x07, 0, sequence, 12, 4) + \
        bytes([0x00, 0x01, 0x12, 0x08, 0x12, 0x83, 0x03, 0x00, 0, 0]) + \
        struct.pack(">H", error) + bytes([0x0A, 0, 0, 0])


FUNCTION_NOT_AVAILABLE = 0x8104
OBJECT_ACCESS_NOT_ALLOWED = 0x03
ITEM_NOT_AVAILABLE = 0x0A
OK = 0xFF
BYTES = 0x04


class PutGetOff(harness.SensorTestCase):
    plc_address = PUT_GET_OFF
    plc_options = ("--model", "S7-1200", "--put-get", "off")

    # what is asked, the answer expected
    CASES = [
        ("single read", read_request(0x0102, read_item(AREA_INPUTS, 0, 0, 2)),
         header_only(0x0102, FUNCTION_NOT_AVAILABLE)),
        ("multi-item read", read_request(0x0203, read_item(AREA_INPUTS, 0, 0, 2),
                                         read_item(AREA_DATA_BLOCK, 1, 0, 4)),
         header_only(0x0203, FUNCTION_NOT_AVAILABLE)),
        ("block info", block_info_request(0x0304, 1),
         block_info_refusal(0x0304, FUNCTION_NOT_AVAILABLE)),
    ]

    def test_every_read_is_refused_with_the_header_alone(self):
        client = connected(self, PUT_GET_OFF, slot=1)
        for name, request, answer in self.CASES:
            with self.subTest(name):
                self.assertEqual(client.exchange(request).hex(" "), answer.hex(" "))
        self.assertEqual(self.plc.count("PUT/GET access not permitted"), len(self.CASES))


class S7_1500Cpu(harness.SensorTestCase):
    plc_address = S7_1500
    plc_options = ("--model", "S7-1500", "--optimized", "DB10,30")

    CASES = [
        ("a block that is not optimized", read_request(7, read_item(AREA_DATA_BLOCK, 1, 0, 3)),
         read_answer(7, (OK, BYTES, bytes([0x53, 0x37, 0x2D])))),
        ("an optimized block", read_request(8, read_item(AREA_DATA_BLOCK, 10, 0, 4)),
         read_answer(8, (OBJECT_ACCESS_NOT_ALLOWED, 0, b""))),
        ("the second optimized block", read_request(9, read_item(AREA_DATA_BLOCK, 30, 4, 2)),
         read_answer(9, (OBJECT_ACCESS_NOT_ALLOWED, 0, b""))),
        ("the optimized item of a multi-item read",
         read_request(10, read_item(AREA_FLAGS, 0, 0, 2), read_item(AREA_DATA_BLOCK, 10, 0, 2)),
         read_answer(10, (OK, BYTES, b"Fl"), (OBJECT_ACCESS_NOT_ALLOWED, 0, b""))),
        ("block information", block_info_request(11, 1),
         block_info_refusal(11, FUNCTION_NOT_AVAILABLE)),
    ]

    def test_optimized_blocks_and_block_information_are_refused(self):
        client = connected(self, S7_1500, slot=1)
        for name, request, answer in self.CASES:
            with self.subTest(name):
                self.assertEqual(client.exchange(request).hex(" "), answer.hex(" "))

    def test_rack_0_slot_0_and_1_are_accepted(self):
        for slot, accepted in [(1, True), (0, True), (2, False)]:
            with self.subTest(slot=slot):
                client = RawClient(S7_1500)
                self.addCleanup(client.close)
                answer = client.exchange(connection_request(slot=slot))
                self.assertEqual(answer[1], 0xD0 if accepted else 0x80, answer.hex(" "))


class S7_300Cpu(harness.SensorTestCase):
    plc_address = S7_300
    plc_options = ("--model", "S7-300")

    def test_block_information_is_given(self):
        client = connected(self, S7_300)
        answer = client.exchange(block_info_request(5, 10))
        self.assertEqual(answer[:2], bytes([0x32, 0x07]))
        # no error in the parameters; the data: return code OK, the block's number and its MC7
        # size, DB10's 100 bytes
        self.assertEqual(answer[20:22], b"\0\0")
        self.assertEqual(answer[22], OK)
        self.assertEqual(struct.unpack(">H", answer[38:40])[0], 10)
        self.assertEqual(struct.unpack(">H", answer[66:68])[0], 100)

    def test_only_slot_2_is_accepted(self):
        for slot, accepted in [(2, True), (1, False)]:
            with self.subTest(slot=slot):
                client = RawClient(S7_300)
                self.addCleanup(client.close)
                answer = client.exchange(connection_request(slot=slot))
                self.assertEqual(answer[1], 0xD0 if accepted else 0x80, answer.hex(" "))


class ConnectionLimit(harness.SensorTestCase):
    plc_address = LIMITED
    plc_options = ("--connections", "2")

    def test_a_connection_beyond_the_limit_is_closed_unanswered(self):
        first = connected(self, LIMITED)
        connected(self, LIMITED, connection_type=OP)
        third = RawClient(LIMITED)
        self.addCleanup(third.close)
        third.socket.sendall(connection_request())
        self.assertIsNone(third.receive())
        # the held connections still serve reads, and a freed one takes a new client
        self.assertEqual(first.exchange(read_request(3, read_item(AREA_INPUTS, 0, 1, 2))),
                         read_answer(3, (OK, BYTES, bytes([1, 2]))))
        first.close()
        deadline = time.monotonic() + TIMEOUT
        while self.plc.count("Client disconnected") == 0 and time.monotonic() < deadline:
            time.sleep(0.05)
        connected(self, LIMITED)


if __name__ == "__main__":
    harness.main()
