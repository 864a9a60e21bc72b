"""What the probes of the headless program share: its environment in a
home of its own, and a fake agent on its PATH."""
import os

# What the fake agent answers up to the turn's start: the handshake and a
# thread.
_HANDSHAKE = ("expect initialize\nsend {\"id\":$ID,\"result\":{}}\nexpect initialized\n"
              "drain 1\nsend {\"id\":1,\"result\":{\"thread\":{\"id\":\"t1\"}}}\nexpect turn/start\n")


def program_env(home, extra=None):
    """The environment of the program, everything it keeps inside `home`."""
    env = dict(os.environ)
    env.update({"APP_TEST_HOME": home, "HOME": home, "XDG_DATA_HOME": os.path.join(home, ".local/share"),
                "XDG_CONFIG_HOME": os.path.join(home, ".config"), "MIREVAK_LOCAL_DEV": ""})
    env.pop("SENTRY_DSN", None)
    env.update(extra or {})
    return env


def fake_agent(home, fake_codex, after_turn_start):
    """Puts the fake agent on a PATH inside `home`, playing the handshake and
    then `after_turn_start` (scenario lines); the environment it needs."""
    bin_dir = os.path.join(home, "bin")
    os.makedirs(bin_dir)
    os.symlink(fake_codex, os.path.join(bin_dir, "codex"))
    scenario = os.path.join(home, "scenario.txt")
    with open(scenario, "w") as f:
        f.write(_HANDSHAKE + after_turn_start)
    return {"PATH": bin_dir + ":" + os.environ["PATH"], "FAKE_CODEX_SCENARIO": scenario}
