-- Timers, interval events and value tweens, as the game's scripts use them.
local function log(...)
  print("[demo.timing] " .. string.format(...))
end

local timers = Vandra.TimerManager.mInst
local events = TimeManager.mInst

-- A non-positive delay runs the function before returning, and makes no timer.
local key = timers:DoOnce(0, function() log("DoOnce(0) ran at once") end)
log("DoOnce(0) returned %d", key)

-- Wall-clock timers count milliseconds of the device clock. The demo runs with --fast,
-- racing through game time in a fraction of a second of real time, so this one is short.
timers:DoOnce(1, function() log("DoOnce(1 ms) ran") end)

-- Fixed-step timers: the engine's fixed step is 20 ms, so 10 steps are 0.2 s of game time.
local beats = 0
local loopKey
loopKey = timers:DoFrameLoop(10, function()
  beats = beats + 1
  log("DoFrameLoop(10 steps) beat %d at %.2f s", beats, Application.time)
  if beats == 3 then
    timers:ClearTimer(loopKey)
    log("the loop cleared itself")
  end
end)

timers:DoFrameOnce(25, function() log("DoFrameOnce(25 steps) ran at %.2f s", Application.time) end)

-- A named interval event, called at most once a frame whenever its interval (here 0 ms of
-- the device clock, so every frame) has passed since its last call.
local calls = 0
events:AddTimeEvent("demo.heartbeat", 0, function()
  calls = calls + 1
  log("interval event \"demo.heartbeat\" call %d", calls)
  if calls == 3 then
    events:RemoveTimeEvent("demo.heartbeat")
    log("removed; IsExistEventName = %s", tostring(events:IsExistEventName("demo.heartbeat")))
  end
end, false)
-- Asking for a second "demo.heartbeat" changes nothing: the first one stays.
events:AddTimeEvent("demo.heartbeat", 500, function() log("never called") end, true)

-- A number tween with a bouncing ease and a completion that gets its own argument.
local last = 0
local bounce = TweenUtils.TweenFloat(0, 100, 0.8, function(v) last = v end)
TweenUtils.SetEase(bounce, Ease.OutBounce)
TweenUtils.OnComplete(bounce, function(self)
  log("TweenFloat(0 -> 100, OutBounce) finished at %.1f for %s", last, self.name)
end, { name = "the demo" })

-- A vector tween going there and back, tagged so that it can be stopped.
local seen = 0
local swing = TweenUtils.TweenVector2({ x = 0, y = 0 }, Vector2.New(30, 60), 0.5, function(v)
  seen = seen + 1
  if seen % 15 == 0 then log("TweenVector2 at (%.1f, %.1f)", v.x, v.y) end
end)
TweenUtils.SetLoops(swing, -1, true)
TweenUtils.SetTarget(swing, "demo.swing")
timers:DoFrameOnce(50, function()
  log("DOTweenUtil.Kill(\"demo.swing\", false) stopped %d tween(s)", DOTweenUtil.Kill("demo.swing", false))
end)
