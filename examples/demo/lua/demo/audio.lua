-- Music and sound: scene music, a cross-fade to background music, an effect; the mix of
-- the run goes to the WAV file given with --audio-out.
local function log(...)
  print("[demo.audio] " .. string.format(...))
end

local audio = AudioManager.mInst
local timers = Vandra.TimerManager.mInst

MusicManager = MusicManager or {}
function MusicManager.BackGroundDelayChange()
  log("MusicManager.BackGroundDelayChange: the background track started")
end

log("music volume %.2f, sound volume %.2f", audio:GetMusicVolume(), audio:GetSoundVolume())
audio:PlaySceneMusic_ClipName("town", true)
audio:PlaySound_ClipName("click.mp3", false)   -- ".mp3" is dropped from the clip's name

-- After a second, the background track takes over: the scene music fades out meanwhile.
timers:DoFrameOnce(50, function()
  log("cross-fade to the background music")
  audio:PlayBackgroundMusic_ClipName("battle", true)
end)
timers:DoFrameOnce(150, function()
  log("one more click; back sound allowed: %s", tostring(Vandra.SoundManager.mInst:CanPlayBackSound()))
  audio:PlaySound_ClipName("click", false)
end)
