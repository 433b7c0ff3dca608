"""Misbehaving S7 peers on a loopback address, for the fault tests of the end-to-end suite.

HostilePlc speaks just enough ISO-on-TCP (a TPKT frame around a COTP telegram) and S7 to take a
client through its connection request and PDU negotiation and to answer the requests the sensor
makes: the clock, the block info of a data block and area reads. Every answer is built here, byte
by byte, so a test can replace any one of them by a malformed one: too long, too short, split,
with a wrong length field, cut off, or garbage.

CuttingRelay stands between a client and a real PLC (the simulated one) and closes both
connections once a set number of the PLC's bytes have passed, the way a PLC that drops its
connection in the middle of a transfer looks to the client.

Both listen on port 102 of their address from the moment they are constructed, so a test can
start the sensor right away; both serve from threads of the test process until stopped.
"""

import socket
import struct
import threading
import time

ISO_PORT = 102

# COTP telegram types
CONNECTION_REQUEST = 0xE0
CONNECTION_CONFIRM = 0xD0
DATA_TRANSFER = 0xF0
END_OF_TRANSMISSION = 0x80

# S7 telegram types and the functions the sensor uses
JOB = 0x01
ACK_DATA = 0x03
USER_DATA = 0x07
NEGOTIATE = 0xF0
READ_AREA = 0x04
CLOCK_GROUP = 0x47
BLOCK_INFO_GROUP = 0x43
SYSTEM_LIST_GROUP = 0x44

# The mode list (SZL 0x0424) of a CPU in RUN: event 16#4302 (STARTUP to RUN), 0xFF, bzu-id 0x08
# (requested mode RUN, no previous mode), reserved and start-up bytes, the time stamp.
RUN_MODE_RECORD = bytes([0x43, 0x02, 0xFF, 0x08, 0, 0, 0, 0, 0, 0, 0, 0,
                         0x26, 0x12, 0x16, 0x10, 0x15, 0x02, 0x85, 0x41])
# A list the CPU does not keep: error 0xD401 in the parameters, return code 0x0A in the data.
LIST_NOT_AVAILABLE = 0xD401

# Return codes of a read item
ITEM_OK = 0xFF
ADDRESS_OUT_OF_RANGE = 0x05
ITEM_NOT_AVAILABLE = 0x0A

AREA_INPUTS = 0x81
AREA_DATA_BLOCK = 0x84

# What the Snap7 client asks for
REQUESTED_PDU_LENGTH = 480

# Steps of an answer besides bytes to send.
CLOSE = "close"      # close the connection here
SILENCE = "silence"  # send nothing more; read and drop what comes until the client leaves


class Pause:
    """A step of an answer: wait before sending the next bytes (a telegram that arrives in
    pieces over time)."""

    def __init__(self, seconds):
        self.seconds = seconds


def tpkt(body, length=None):
    """A TPKT frame around `body`; `length` replaces the true frame length in its header."""
    return struct.pack(">BBH", 3, 0, len(body) + 4 if length is None else length) + body


def data_telegram(payload, last=True, length=None):
    """One COTP data-transfer telegram carrying `payload`; `last` sets its end-of-transmission
    flag, so several with `last` false and a final one make a fragmented S7 telegram."""
    return tpkt(bytes([2, DATA_TRANSFER, END_OF_TRANSMISSION if last else 0]) + payload, length)


def fragments(payload, size):
    """`payload` as a fragmented S7 telegram: pieces of `size` bytes, the last one flagged."""
    pieces = [payload[offset:offset + size] for offset in range(0, len(payload), size)]
    return b"".join(data_telegram(piece, last=index == len(pieces) - 1)
                    for index, piece in enumerate(pieces))


def bcd(value):
    return (value // 10) * 16 + value % 10


class Request:
    """One S7 request of the client, decoded as far as the answers need it."""

    def __init__(self, payload):
        self.payload = payload
        self.telegram_type = payload[1]
        self.sequence = payload[4:6]
        parameters_length = struct.unpack(">H", payload[6:8])[0]
        self.parameters = payload[10:10 + parameters_length]
        self.data = payload[10 + parameters_length:]
        self.kind = "unknown"
        if self.telegram_type == JOB and self.parameters[:1] == bytes([NEGOTIATE]):
            self.kind = "negotiate"
            self.pdu_length = struct.unpack(">H", self.parameters[6:8])[0]
        elif self.telegram_type == JOB and self.parameters[:1] == bytes([READ_AREA]):
            self.kind = "read"
            # Each item (area, data block, start, count); the first one's fields also stand alone.
            self.items = []
            for offset in range(2, 2 + 12 * self.parameters[1], 12):
                item = self.parameters[offset:offset + 12]
                self.items.append((item[8], struct.unpack(">H", item[6:8])[0],
                                   int.from_bytes(item[9:12], "big") // 8,
                                   struct.unpack(">H", item[4:6])[0]))
            self.area, self.db_number, self.start, self.count = self.items[0]
        elif self.telegram_type == USER_DATA and self.parameters[5] == CLOCK_GROUP:
            self.kind = "clock"
        elif self.telegram_type == USER_DATA and self.parameters[5] == SYSTEM_LIST_GROUP:
            self.kind = "system-list"
            self.list_id, self.list_index = struct.unpack(">HH", self.data[4:8])
        elif self.telegram_type == USER_DATA and self.parameters[5] == BLOCK_INFO_GROUP:
            self.kind = "block-info"
            self.block_number = int(self.data[6:11].decode("ascii"))

    def __repr__(self):
        return f"Request({self.kind})"


def ack_header(request, parameters_length, data_length, error=0):
    """The 12-byte header of an answer to a job."""
    return struct.pack(">BBH2sHHH", 0x32, ACK_DATA, 0, request.sequence, parameters_length,
                       data_length, error)


def user_data_header(request, parameters_length, data_length):
    """The 10-byte header of an answer to a user-data request."""
    return struct.pack(">BBH2sHH", 0x32, USER_DATA, 0, request.sequence, parameters_length,
                       data_length)


def negotiate_answer(request, pdu_length):
    parameters = struct.pack(">BBHHH", NEGOTIATE, 0, 1, 1, pdu_length)
    return ack_header(request, len(parameters), 0) + parameters


def read_answer(request, data, return_code=ITEM_OK, bit_count=None):
    """The answer to a read: one item with `data`; its length field counts bits and is
    `bit_count` when given, the true count otherwise."""
    if return_code != ITEM_OK:
        item = bytes([return_code, 0, 0, 0])
    else:
        bits = len(data) * 8 if bit_count is None else bit_count
        item = struct.pack(">BBH", ITEM_OK, 0x04, bits) + data
    parameters = bytes([READ_AREA, 1])
    return ack_header(request, len(parameters), len(item)) + parameters + item


def multi_read_answer(request, items, item_count=None):
    """The answer to a read of several items: for each item its data, or a return code that
    refuses it. An item's data is padded to even length when another item follows;
    `item_count` replaces the number of items the answer states."""
    body = b""
    for index, item in enumerate(items):
        if isinstance(item, int):
            body += bytes([item, 0, 0, 0])
            continue
        body += struct.pack(">BBH", ITEM_OK, 0x04, len(item) * 8) + item
        if len(item) % 2 and index < len(items) - 1:
            body += b"\0"
    parameters = bytes([READ_AREA, len(items) if item_count is None else item_count])
    return ack_header(request, len(parameters), len(body)) + parameters + body


def clock_answer(request, moment):
    parameters = bytes([0x00, 0x01, 0x12, 0x08, 0x12, 0x87, 0x01, 0x00, 0, 0, 0, 0])
    year = moment.tm_year % 100
    data = bytes([ITEM_OK, 0x09, 0x00, 0x0A, 0x00, bcd(moment.tm_year // 100),
                  bcd(year), bcd(moment.tm_mon), bcd(moment.tm_mday), bcd(moment.tm_hour),
                  bcd(moment.tm_min), bcd(moment.tm_sec), 0x00, (moment.tm_wday + 1) % 7 + 1])
    return user_data_header(request, len(parameters), len(data)) + parameters + data


def block_info_answer(request, size, length_field=78, load_size=None, days=5800):
    """The block info of a data block that holds `size` bytes (its MC7 length), as the Snap7
    server gives it. `length_field` is the data length the answer states for itself,
    `load_size` the block's size in load memory (the size and its frame by default), `days`
    its code and interface dates in days since 1984."""
    parameters = bytes([0x00, 0x01, 0x12, 0x08, 0x12, 0x83, 0x03, 0x00, 0, 0, 0, 0])
    data = bytearray(82)
    struct.pack_into(">BBHBBHHH", data, 0, ITEM_OK, 0x09, length_field, 0x01, 0x00, 0x4A00,
                     0x0022, 0x7070)
    data[12:16] = bytes([0x01, 0x01, 0x05, 0x0A])    # flags, language DB, sub-block type DB
    struct.pack_into(">HI", data, 16, request.block_number,
                     size + 92 if load_size is None else load_size)
    struct.pack_into(">H", data, 30, days)
    struct.pack_into(">H", data, 36, days)
    struct.pack_into(">HH", data, 38, 0x0014, 0)     # sub-block length, additional length
    struct.pack_into(">H", data, 44, size)
    data[70] = 0x01                                  # version
    return user_data_header(request, len(parameters), len(data)) + parameters + bytes(data)


def system_list_answer(request, record_length, records, error=0, return_code=ITEM_OK):
    """The answer to a list read, in one telegram: the list's ID and index, its record length
    and count and the records; or, with `error`, the error code alone and `return_code`."""
    parameters = bytes([0x00, 0x01, 0x12, 0x08, 0x12, 0x84, 0x01, request.parameters[7],
                        0, 0]) + struct.pack(">H", error)
    if error:
        data = bytes([return_code, 0, 0, 0])
    else:
        body = struct.pack(">HHHH", request.list_id, request.list_index, record_length,
                           len(records)) + b"".join(records)
        data = struct.pack(">BBH", ITEM_OK, 0x09, len(body)) + body
    return user_data_header(request, len(parameters), len(data)) + parameters + data


def item_error_answer(request, return_code):
    """A user-data answer whose item reports an error."""
    parameters = bytes([0x00, 0x01, 0x12, 0x08, 0x12, 0x83, 0x03, 0x00, 0, 0, 0, 0])
    data = bytes([return_code, 0, 0, 0])
    return user_data_header(request, len(parameters), len(data)) + parameters + data


def read_exactly(connection, size):
    """`size` bytes from `connection`, or None when it ends first."""
    received = b""
    while len(received) < size:
        chunk = connection.recv(size - len(received))
        if not chunk:
            return None
        received += chunk
    return received


def listening_socket(address):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, ISO_PORT))
    listener.listen(64)
    return listener


class LoopbackPeer:
    """Accepts connections on ADDRESS:102 in a thread and serves each in a thread of its own."""

    def __init__(self, address):
        self.address = address
        self.connections = 0
        self._lock = threading.Lock()
        self._open = set()
        self._threads = []
        self._listener = listening_socket(address)
        self._acceptor = threading.Thread(target=self._accept, daemon=True)
        self._acceptor.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return  # the listener was closed by stop()
            with self._lock:
                self.connections += 1
                self._open.add(connection)
            thread = threading.Thread(target=self._serve_and_close, args=(connection,),
                                      daemon=True)
            self._threads.append(thread)
            thread.start()

    def _serve_and_close(self, connection):
        try:
            self.serve(connection)
        except OSError:
            pass  # the client left or stop() closed the connection
        finally:
            with self._lock:
                self._open.discard(connection)
            connection.close()

    def serve(self, connection):
        raise NotImplementedError

    def stop(self):
        """Closes the listener and every open connection and joins the serving threads."""
        # Shutting the listener down wakes the blocked accept, which a close alone does not.
        self._listener.shutdown(socket.SHUT_RDWR)
        self._listener.close()
        self._acceptor.join(5)
        with self._lock:
            for connection in self._open:
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        for thread in self._threads:
            thread.join(5)


class HostilePlc(LoopbackPeer):
    """An S7 responder whose answers a test picks, kind by kind.

    `blocks` maps data-block numbers to their bytes; the inputs hold byte i = i mod 256 over
    1024 bytes; `system_lists` the lists the CPU answers (by default its mode, RUN). `answers`
    maps a request kind ("connect", "negotiate", "clock", "block-info", "read", "system-list") to a function (plc, request) that returns the steps of the answer: bytes to send,
    Pause, CLOSE or SILENCE. Kinds without an entry get a correct answer; the negotiation grants
    `pdu_length`. Every decoded request is kept in `requests`, in order.
    """

    def __init__(self, address, answers=None, blocks=None, pdu_length=REQUESTED_PDU_LENGTH,
                 system_lists=None):
        self.answers = answers or {}
        self.blocks = blocks or {}
        # (ID, index) -> (record length, [records]); a list not named is refused as one the
        # CPU does not keep.
        self.system_lists = ({(0x0424, 0): (20, [RUN_MODE_RECORD])} if system_lists is None
                             else system_lists)
        self.inputs = bytes(i % 256 for i in range(1024))
        self.pdu_length = pdu_length
        self.requests = []
        super().__init__(address)

    def kinds(self):
        return [request.kind for request in self.requests]

    def serve(self, connection):
        while True:
            header = read_exactly(connection, 4)
            if header is None:
                return
            length = struct.unpack(">H", header[2:4])[0]
            body = read_exactly(connection, length - 4)
            if body is None:
                return
            if body[1] == CONNECTION_REQUEST:
                request = body
                kind = "connect"
            elif body[1] == DATA_TRANSFER:
                request = Request(body[3:])
                self.requests.append(request)
                kind = request.kind
            else:
                return
            answer = self.answers.get(kind, HostilePlc.correct_answer)
            steps = answer(self, request)
            if CLOSE in steps:
                # Held back until the close, the last bytes leave with the FIN in one segment:
                # the client sees them and the end of the connection at the same moment.
                connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
            for step in steps:
                if step == CLOSE:
                    connection.shutdown(socket.SHUT_WR)
                    return
                if step == SILENCE:
                    while connection.recv(4096):
                        pass
                    return
                if isinstance(step, Pause):
                    time.sleep(step.seconds)
                else:
                    connection.sendall(step)

    def correct_answer(self, request):
        """The steps of a well-formed answer to `request`."""
        if isinstance(request, bytes):
            # Connection confirm: the request itself with its type changed, as a PLC does.
            return [tpkt(request[:1] + bytes([CONNECTION_CONFIRM]) + request[2:])]
        return [data_telegram(self.correct_payload(request))]

    def correct_payload(self, request):
        """The S7 answer to `request` as a well-behaved PLC gives it."""
        if request.kind == "negotiate":
            return negotiate_answer(request, self.pdu_length)
        if request.kind == "clock":
            return clock_answer(request, time.localtime())
        if request.kind == "block-info":
            if request.block_number not in self.blocks:
                return item_error_answer(request, ITEM_NOT_AVAILABLE)
            return block_info_answer(request, len(self.blocks[request.block_number]))
        if request.kind == "read":
            return multi_read_answer(request, [self.item_answer(*item) for item in request.items])
        if request.kind == "system-list":
            found = self.system_lists.get((request.list_id, request.list_index))
            if found is None:
                return system_list_answer(request, 0, [], LIST_NOT_AVAILABLE, ITEM_NOT_AVAILABLE)
            return system_list_answer(request, *found)
        raise AssertionError(f"no answer for {request!r}")

    def item_answer(self, area, db_number, start, count):
        """The bytes of one item of a read, or the code that refuses it."""
        memory = self.memory(area, db_number)
        if memory is None:
            return ITEM_NOT_AVAILABLE
        if start + count > len(memory):
            return ADDRESS_OUT_OF_RANGE
        return memory[start:start + count]

    def memory(self, area, db_number):
        if area == AREA_INPUTS:
            return self.inputs
        if area == AREA_DATA_BLOCK:
            return self.blocks.get(db_number)
        return None


class CuttingRelay(LoopbackPeer):
    """Relays every connection to port 102 of `plc_address` and closes both sides once
    `cut_after` bytes of the PLC's answers have reached the client."""

    def __init__(self, address, plc_address, cut_after):
        self.plc_address = plc_address
        self.cut_after = cut_after
        self.relayed = 0
        super().__init__(address)

    def serve(self, connection):
        plc = socket.create_connection((self.plc_address, ISO_PORT), timeout=10)
        plc.settimeout(None)
        forward = threading.Thread(target=self._to_plc, args=(connection, plc), daemon=True)
        forward.start()
        try:
            while self.relayed < self.cut_after:
                chunk = plc.recv(min(4096, self.cut_after - self.relayed))
                if not chunk:
                    break
                connection.sendall(chunk)
                self.relayed += len(chunk)
        finally:
            plc.close()
            connection.shutdown(socket.SHUT_RDWR)
            forward.join(5)

    @staticmethod
    def _to_plc(connection, plc):
        try:
            while chunk := connection.recv(4096):
                plc.sendall(chunk)
        except OSError:
            pass  # one side was closed
