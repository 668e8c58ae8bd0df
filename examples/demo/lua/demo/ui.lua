-- The UI facade: a login screen from the demo's UI package "Demo". The headless input
-- script (examples/demo/input.txt) types a name and clicks the button.
local function log(...)
  print("[demo.ui] " .. string.format(...))
end

local pm = PackageManager.mInst
local bundle = AssetBundle.LoadFromFile("assetbundles/fairy_demo.assetbundles")
local login = pm:AddPackageObject(bundle, "Demo", "Login")
log("view %s (frame %d)", login, Application.frameCount)

local input = pm:GetFairyChildObject(login, "input")
local button = pm:GetFairyChildObject(login, "btnLogin")
local servers = pm:GetFairyChildObject(login, "servers")
local hint = pm:GetFairyChildObject(login, "hint")
pm:SetFairyText(hint, "选择服务器，输入角色名", false)

-- The list: 30 servers in a virtual list; recycled items keep their ids.
local names = {}
for i = 1, 30 do names[i] = string.format("%d区 · 勇者之地", i) end
pm:SetFairyListRenderer(servers, function(index, item)
  pm:SetFairyText(item, names[index + 1], false)
end, #names, true)
pm:SetFairyListClickItem(servers, function(index)
  log("server %d chosen (%s)", index + 1, names[index + 1])
end, 0, true)

pm:SetFairyInputOnChange(input, function()
  log("input now %q", pm:GetFairyText(input))
end)

local home = pm:GetFairyObjectX(button)
pm:SetFairyClick(button, function()
  local name = pm:GetFairyText(input)
  log("login clicked with name %q", name)
  pm:SetFairyText(hint, "欢迎, " .. name, false)
  -- An object tween: the button slides right (TweenMoveX moves to an x), and a timer sends
  -- it back once it is there.
  pm:SetFairyGObjectTween(button, "TweenMoveX", 0.3, home + 75, nil)
  Vandra.TimerManager.mInst:DoOnce(300, function()
    pm:SetFairyGObjectTween(button, "TweenMoveX", 0.3, home, nil)
    log("the button slides back to x=%d", home)
  end)
end, false)

-- The designer's transition: the title drops in.
pm:SetFairyTransitionPlay(login, "t0", true, function()
  log("transition t0 finished")
  pm:SetFairyGObjectTween(pm:GetFairyChildObject(login, "title"), "TweenFade", 0.5, 0, Vector2.New(75, 170))
end, nil, 1)
