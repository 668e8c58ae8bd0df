-- A six-value radar chart on a UI object: the RadarChart template (bundle "effects") drawn by
-- DrawPolygon and shown as the native content of the graph "chart" of the demo's Radar view.
local function log(...)
  print("[demo.radar] " .. string.format(...))
end

local pm = PackageManager.mInst
local view = pm:AddPackageObject(AssetBundle.LoadFromFile("assetbundles/fx_demo.varnik3d"), "FxDemo", "Radar")
pm:SetFairyTouchable(view, false)  -- it lies over the login view
local graph = pm:GetFairyChildObject(view, "chart")

local rm = Vandra.ResourceManager.mInst
rm:LoadPrefab("effects", "RadarChart", function(objs)
  local chart = GameObject.Instantiate(objs[1])
  local radar = DrawPolygon.New(chart)
  radar:DrawGraphics(0.9, 0.7, 0.85, 0.5, 0.75, 0.6)
  pm:SetFairyNativeObject(graph, chart)  -- the graph shows a copy
  GameObject.Destroy(chart)
  -- The copy keeps its mesh and material: the template's bundle can go (once this load is over).
  Vandra.TimerManager.mInst:DoFrameOnce(1, function() rm:UnloadAssetBundle("effects", true) end)
  log("radar chart drawn on %s", graph)
end)
