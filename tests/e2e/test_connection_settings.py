"""The profile's connection settings against the simulated PLC listening on another TCP port:
the port they name is read, another port is refused, a value out of range ends the run early."""

import harness
from result_documents import SIMULATOR_PORT, connection_setting_runs

[ADDRESS] = harness.loopback_addresses(__file__)


class ConnectionSettings(harness.SensorTestCase):
    plc_address = ADDRESS
    plc_options = ("--port", str(SIMULATOR_PORT))

    def test_runs(self):
        for settings, stdout, trace in connection_setting_runs(self.plc_address):
            with self.subTest(settings=settings):
                self.write_profile(settings=settings)
                run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
                self.assertSensorRun(run, stdout)
                self.assertEqual(self.trace(), trace)


if __name__ == "__main__":
    harness.main()
