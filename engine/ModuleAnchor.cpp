// Compiled into an engine module that has no sources on this platform, so its library exists.
