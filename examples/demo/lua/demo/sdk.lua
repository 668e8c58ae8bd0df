-- The channel SDK bridge: init, login, and the login verification's answer from the
-- maker's login endpoint (the devserver answers it in the demo).
local function log(...)
  print("[demo.sdk] " .. string.format(...))
end

local sdk = QuickSDKManager.mInst
log("channel id %d, device id %s", sdk:GetChannelId(), sdk:GetDeviceId())

function Game.SDKLogin(answer)
  log("Game.SDKLogin(%s)", answer)
  sdk:SDKSubmitData(1, "role-1", "7", "Vandra", "", "s1", "Server 1", "0")
end

function Game.LoginOut(payload) log("Game.LoginOut(%q)", payload) end

-- The loading screen started the SDK when the agreements were accepted; the game logs in
-- once it runs.
if not sdk:IsLoginSuccess() then
  Vandra.TimerManager.mInst:DoFrameOnce(10, function()
    log("logging in")
    sdk:SDKServiceLogin()
  end)
end
