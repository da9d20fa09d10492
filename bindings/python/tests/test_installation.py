"""Finding the libraries, and the package installed as users install it."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import zorlixcp
from zorlixcp import _native, sim

PACKAGE_SOURCE = Path(__file__).resolve().parents[1]
EXAMPLE = Path(__file__).resolve().parents[3] / "examples/python/read_ecu.py"
VARIABLES = ("ZORLIXCP_LIBRARY", "ZORLIXCP_SIM_LIBRARY")

# A session in a fresh process: what it prints is checked by the tests.
SESSION = """
import zorlixcp
from zorlixcp import sim
with sim.SimECU(1, persistent=0) as ecu, zorlixcp.Channel(0) as channel:
    with channel.add_slave(**ecu.addressing) as slave:
        slave.connect()
        print(slave.identification().decode())
print(zorlixcp.load()._name)
print(sim.load()._name)
print(open("/proc/self/maps").read())
"""


def _run_session(python_path: Path, **variables: str) -> list[str]:
    environment = {key: value for key, value in os.environ.items() if key not in VARIABLES}
    environment.update(PYTHONPATH=str(python_path), **variables)
    result = subprocess.run([sys.executable, "-c", SESSION], env=environment, cwd=python_path,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return result.stdout.splitlines()


@pytest.fixture
def package_at(tmp_path, monkeypatch):
    """Moves the package's own folder to `tmp_path / relative` for the lookup."""
    def place(relative: str) -> Path:
        folder = tmp_path / relative
        folder.mkdir(parents=True)
        monkeypatch.setattr(_native, "_PACKAGE_FOLDER", folder)
        return folder
    for variable in VARIABLES:
        monkeypatch.delenv(variable, raising=False)
    return place


def _touch(path: Path) -> str:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.touch()
    return str(path)


@pytest.mark.parametrize("package, library", [
    ("prefix/bindings/python/zorlixcp", "prefix/lib/libZorliXCP.so"),
    ("prefix/lib/python3.11/site-packages/zorlixcp", "prefix/lib/libZorliXCP.so"),
    ("prefix/bindings/python/zorlixcp", "prefix/bindings/python/zorlixcp/libZorliXCP.so"),
])
def test_an_installation_is_found_beside_the_package(tmp_path, package_at, package, library):
    package_at(package)
    found = _touch(tmp_path / library)
    assert _native.candidates("ZorliXCP", "ZORLIXCP_LIBRARY", None, "lib") == [
        found, "libZorliXCP.so"]


def test_the_package_folder_comes_before_an_installation(tmp_path, package_at):
    folder = package_at("prefix/bindings/python/zorlixcp")
    installed = _touch(tmp_path / "prefix/sim/libZorliSimECU.so")
    beside = _touch(folder / "libZorliSimECU.so")
    assert _native.candidates("ZorliSimECU", "V", None, "sim") == [
        beside, installed, "libZorliSimECU.so"]


def test_without_an_installation_the_system_searches(package_at):
    package_at("somewhere/zorlixcp")
    assert _native.candidates("ZorliXCP", "ZORLIXCP_LIBRARY", None, "lib") == ["libZorliXCP.so"]


def test_a_path_asked_for_is_the_only_one_tried(tmp_path, package_at, monkeypatch):
    folder = package_at("prefix/bindings/python/zorlixcp")
    _touch(folder / "libZorliXCP.so")
    monkeypatch.setenv("ZORLIXCP_LIBRARY", "/from/variable.so")
    assert _native.candidates("ZorliXCP", "ZORLIXCP_LIBRARY", None, "lib") == [
        "/from/variable.so"]
    assert _native.candidates("ZorliXCP", "ZORLIXCP_LIBRARY", "/given.so", "lib") == [
        "/given.so"]


def test_a_failed_load_names_every_file_tried():
    with pytest.raises(OSError) as raised:
        _native.open_first(["/no/such/a.so", "/no/such/b.so"], "ZorliXCP", "; a hint")
    assert "/no/such/a.so" in str(raised.value) and "/no/such/b.so" in str(raised.value)
    assert str(raised.value).endswith("; a hint")


@pytest.mark.parametrize("load", [zorlixcp.load, sim.load])
def test_another_library_cannot_replace_the_loaded_one(tmp_path, load):
    loaded = load()
    assert load(loaded._name) is loaded
    with pytest.raises(RuntimeError):
        load(_touch(tmp_path / "other.so"))


def test_an_installed_layout_works_without_variables(tmp_path):
    """lib/ and sim/ as the package installs them, the package in bindings/."""
    prefix = tmp_path / "prefix"
    for source, folder in ((zorlixcp.load()._name, "lib"), (sim.load()._name, "sim")):
        (prefix / folder).mkdir(parents=True, exist_ok=True)
        shutil.copy(source, prefix / folder)
    shutil.copy(Path(sim.load()._name).parent / "libZorliBasic.so", prefix / "sim")
    shutil.copytree(PACKAGE_SOURCE / "zorlixcp", prefix / "bindings/python/zorlixcp")
    lines = _run_session(prefix / "bindings/python")
    assert lines[:3] == ["ZORLI-SIMECU-1", str(prefix / "lib/libZorliXCP.so"),
                         str(prefix / "sim/libZorliSimECU.so")]
    mapped = {line.split()[-1] for line in lines[3:] if "libZorli" in line}
    assert mapped == {str(prefix / "lib/libZorliXCP.so"), str(prefix / "sim/libZorliSimECU.so"),
                      str(prefix / "sim/libZorliBasic.so")}


def test_pip_installs_the_package_without_the_network(tmp_path):
    # From a copy: pip builds in the source folder, which stays clean so.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_SOURCE, source, ignore=shutil.ignore_patterns(
        "tests", "__pycache__", "build", "*.egg-info", ".pytest_cache"))
    target = tmp_path / "target"
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-index",
                    "--no-build-isolation", "--quiet", "--target", str(target), str(source)],
                   check=True, timeout=120)
    assert (target / "zorlixcp/py.typed").is_file()
    lines = _run_session(target, ZORLIXCP_LIBRARY=zorlixcp.load()._name,
                         ZORLIXCP_SIM_LIBRARY=sim.load()._name)
    assert lines[0] == "ZORLI-SIMECU-1"


def test_the_example_runs():
    environment = dict(os.environ, PYTHONPATH=str(PACKAGE_SOURCE))
    result = subprocess.run([sys.executable, "-B", str(EXAMPLE)], env=environment,
                            capture_output=True, text=True, timeout=60, check=True)
    assert "ZORLI-SIMECU-1" in result.stdout and "ERR_ACCESS_LOCKED" in result.stdout
