"""Ludmark.exe under wine: texts, points in time, durations and 64-bit values, as the Linux
end-to-end suite of the same name reads them: every type in every format from an independent S7
server serving bytes built from the encodings, a text that is not ok, and the simulated PLC's
fresh and stale heartbeats. The cases are that suite's own, run here with Ludmark.exe."""

import wine_harness  # first: it puts the Linux end-to-end harness on the path
import test_texts_and_times as linux

SERVER, SIMULATOR = wine_harness.loopback_addresses(__file__)


class IndependentServer(wine_harness.WineTestCase, linux.IndependentServer):
    plc_address = SERVER


class SimulatedPlc(wine_harness.WineTestCase, linux.SimulatedPlc):
    plc_address = SIMULATOR


if __name__ == "__main__":
    wine_harness.main()
