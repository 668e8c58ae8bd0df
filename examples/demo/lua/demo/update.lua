-- What the hot update left on the device.
local function log(...) print("[demo] " .. string.format(...)) end

log("resource version on the device: %s", Utility.ReadFile("Vandra/VersionNumber.txt"))
log("unpack marker: %s", Utility.ReadFile("UnpackMark.txt"))
log("notes/welcome.txt: %s", (Utility.ReadFile("Vandra/notes/welcome.txt"):gsub("%s+$", "")))
