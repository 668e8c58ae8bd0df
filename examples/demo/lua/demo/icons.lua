-- Icons from icon bundles: two requests for one address share one load and one texture.
local function log(...)
  print("[demo.icons] " .. string.format(...))
end

local icons = IconManager.mInst
local got = {}
for _, address in ipairs({ "icon_common", "icon_items", "icon_common" }) do
  icons:LoadIcon(address, function(texture)
    got[#got + 1] = texture
    log("%s: %dx%d picture, %d user(s)", address, texture.width, texture.height, texture.refCount)
  end, function(err) log("%s failed: %s", address, err) end)
end
icons:LoadIcon("icon_missing", nil, function(err) log("icon_missing failed as it should: %s", err) end)
