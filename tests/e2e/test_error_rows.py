"""Rows of the README's table of errors that no other suite produces against the simulated PLC:
more value channels inside one read than PRTG shows."""

import harness
from result_documents import error_document, value_document, value_result

[ADDRESS] = harness.loopback_addresses(__file__)


def byte_channels(count):
    """Channel lines of the input bytes 0 to count - 1, one each."""
    return [f"Channel....: IB{byte} 'Input {byte}'" for byte in range(count)]


class TooManyValueChannels(harness.SensorTestCase):
    plc_address = ADDRESS

    def test_49_channels_in_one_read_are_one_error(self):
        self.write_profile(extra_lines=byte_channels(49))
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=49")
        self.assertSensorRun(run, error_document(
            "49 value channels lie in this read, 48 fit beside its two channels"))

    def test_48_channels_fit(self):
        self.write_profile(extra_lines=byte_channels(49))
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=1,No=48")
        self.assertSensorRun(run, value_document(
            ("Start at position", 1), ("Data-Bytes read", 48),
            [value_result(f"Input {byte}", str(byte)) for byte in range(1, 49)],
            "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=1,No=48"))


if __name__ == "__main__":
    harness.main()
