#!/usr/bin/env python3
"""Starts the simulated PLC, ludmark-plcsim, waits until it is ready and stops it by its process
id: the one starter of the end-to-end tests, bench/run and scripts/demo.

As a module: SimulatedPlc(program, address, *options).start() waits, bounded, for the simulator's
ready line; wait_for() and count() look at the lines of its standard error, which goes to a temp
file of its own; stop() sends SIGTERM and demands exit status 0, and a simulator that ended by
itself before it was stopped fails too, with its output.

As a command, for a script:

    simulated_plc.py --program PATH --address A -- COMMAND [ARGUMENT ...]

starts the simulator PATH on A, prints its ready line, runs the command, stops the simulator and
exits with the command's status; with status 1 when the simulator does not start, or when the
command succeeds but the simulator does not end cleanly. Port 102 needs root: run it in a network
namespace of its own (see scripts/demo).
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

READY_TIMEOUT = 10.0
STOP_TIMEOUT = 10.0
# How often a wait looks at the simulator's output again.
POLL_SECONDS = 0.02
LINE_PREFIX = "ludmark-plcsim: "


class SimulatorError(AssertionError):
    """The simulator did not start, stop or write what it should have; its text holds the
    simulator's output. An AssertionError, so that a test meeting it fails rather than errs."""


class SimulatedPlc:
    """ludmark-plcsim on one address, its standard error in an unnamed temp file. The simulator
    writes each line with one write, so a line read from the file is whole."""

    def __init__(self, program, address, *options):
        self.program = program
        self.address = address
        self.options = list(options)
        self._process = None
        self._status = None
        self._log = None
        self._ended_output = ""

    def start(self, wait_for="ready on "):
        """Starts the simulator and waits, bounded, for the line that begins with
        "ludmark-plcsim: " + `wait_for`; returns self."""
        self._log = tempfile.TemporaryFile()
        self._process = subprocess.Popen(
            [self.program, "--address", self.address, *self.options],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._log)
        try:
            self.wait_for(wait_for, READY_TIMEOUT)
        except SimulatorError:
            self._end()
            raise
        return self

    def signal(self, number, wait_for):
        """Sends the simulator signal `number` and waits, bounded, for one more line that holds
        `wait_for` than there were before."""
        before = self.count(wait_for)
        self._process.send_signal(number)
        deadline = time.monotonic() + READY_TIMEOUT
        while self.count(wait_for) == before:
            if time.monotonic() > deadline:
                raise self._error(f"wrote no further line {wait_for!r} after signal {number}")
            time.sleep(POLL_SECONDS)

    def lines(self):
        """The whole lines the simulator has written to standard error so far."""
        text = self._output()
        return text[:text.rfind("\n") + 1].split("\n")[:-1]

    def wait_for(self, text, timeout):
        """Waits, at most `timeout` seconds, until the simulator has written a line that begins
        with "ludmark-plcsim: " + `text`; returns the line."""
        wanted = LINE_PREFIX + text
        deadline = time.monotonic() + timeout
        while True:
            # Whether it had ended before its output is read: nothing more can come then.
            ended = self._process is None or self._process.poll() is not None
            for line in self.lines():
                if line.startswith(wanted):
                    return line
            remaining = deadline - time.monotonic()
            if ended:
                status = self._status if self._process is None else self._process.returncode
                raise self._error(f"ended with exit status {status} without a line {wanted!r}")
            if remaining <= 0:
                raise self._error(f"wrote no line {wanted!r} within {timeout} s")
            time.sleep(min(POLL_SECONDS, remaining))

    def count(self, text):
        """How many lines so far hold `text`."""
        return sum(text in line for line in self.lines())

    def stop(self):
        """Sends SIGTERM to the simulator's process id and waits for it; it must exit with 0. A
        simulator that ended by itself before is an error too. Once stopped, stop does nothing."""
        if self._process is None:
            return
        ended_before = self._process.poll()
        if ended_before is not None:
            self._end()
            raise self._error(f"ended by itself with exit status {ended_before} before it was "
                              "stopped")
        self._process.send_signal(signal.SIGTERM)
        try:
            self._process.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self._end()
            raise self._error("ignored SIGTERM")
        self._end()
        if self._status != 0:
            raise self._error(f"exited with {self._status}")

    def _output(self):
        if self._process is None:
            return self._ended_output
        descriptor = self._log.fileno()
        # pread leaves the file offset alone, which the simulator shares and writes at.
        data = os.pread(descriptor, os.fstat(descriptor).st_size, 0)
        return data.decode("latin-1")

    def _end(self):
        """Kills the simulator if it still runs, and keeps its status and output."""
        if self._process.poll() is None:
            self._process.kill()
        self._status = self._process.wait()
        self._ended_output = self._output()
        self._process = None
        self._log.close()

    def _error(self, what):
        return SimulatorError(f"ludmark-plcsim on {self.address} {what}; its output:\n"
                              + self._output())


def main():
    parser = argparse.ArgumentParser(
        description="Runs a command while the simulated PLC listens; exits with its status.",
        usage="%(prog)s --program PATH --address A -- COMMAND [ARGUMENT ...]")
    parser.add_argument("--program", required=True, help="the built ludmark-plcsim")
    parser.add_argument("--address", required=True, help="the IPv4 address to listen on")
    parser.add_argument("command", nargs="+", help="the command to run while it listens")
    options = parser.parse_args()

    plc = SimulatedPlc(options.program, options.address)
    try:
        plc.start()
    except SimulatorError as error:
        sys.exit(str(error))
    print(plc.wait_for("ready on ", 0), flush=True)
    status = 1
    try:
        status = subprocess.run(options.command).returncode
    finally:
        try:
            plc.stop()
        except SimulatorError as error:
            print(error, file=sys.stderr)
            status = status or 1
    # A command ended by a signal exits as a shell reports it.
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
