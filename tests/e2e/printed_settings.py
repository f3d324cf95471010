"""Reading the NAME=value lines a test server prints once it is listening."""


def read_settings(stream, last, program):
    """The lines up to and including the one that sets `last`, as a dict."""
    settings = {}
    while last not in settings:
        name, _, value = stream.readline().strip().partition("=")
        if not name:
            raise RuntimeError(program + " did not start")
        settings[name] = value
    return settings
