-- The demo game's entry script: the shell runs it, then calls Game.OnInitOK.
local cjson = require "cjson"

Game = Game or {}

local function log(...)
  print("[demo] " .. string.format(...))
end

function Game.OnInitOK(hasSDK, kind, name)
  log("Game.OnInitOK(%s, %q, %q)", tostring(hasSDK), kind, name)

  -- A few native services.
  log("Utility.LocalDataPath = %s", Utility.LocalDataPath)
  log("Utility.ProtoPath = %s", Utility.ProtoPath)
  local g = GlobalController.mInst
  log("GlobalController: doRookie=%s isNewMatch=%s loginDirect=%s", tostring(g.doRookie),
      tostring(g.isNewMatch), tostring(g.loginDirect))
  g.yuliuziduan_1 = "set by the demo"
  log("GlobalController.yuliuziduan_1 = %q", GlobalController.mInst.yuliuziduan_1)

  local text = cjson.encode({ hero = "Vandra", level = 7, items = { "sword", "shield" } })
  local back = cjson.decode(text)
  log("cjson round trip: %s -> hero=%s level=%d items=%d", text, back.hero, back.level, #back.items)

  Utility.WriteFile("demo-note.txt", "written by the demo")
  log("Utility.ReadFile = %q", Utility.ReadFile("demo-note.txt"))

  -- The other demo parts, one module each.
  for _, part in ipairs(require "demo.list") do
    local ok, err = pcall(require, part)
    if not ok then log("%s failed: %s", part, tostring(err)) end
  end
end

function Game.OnApplicationPause(paused) log("paused: %s", tostring(paused)) end
function Game.OnApplicationFocus(focused) log("focus: %s", tostring(focused)) end
