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

-- The loading screen starts the SDK when the player accepts the agreements; until that
-- screen runs the start-up, the demo starts it here and logs in once the plug-in is ready.
if not sdk:IsLoginSuccess() then
  sdk:SDKServiceCheck()
  sdk:SDKServiceQuickInit()
  Vandra.TimerManager.mInst:DoFrameOnce(10, function()
    log("logging in")
    sdk:SDKServiceLogin()
  end)
end
