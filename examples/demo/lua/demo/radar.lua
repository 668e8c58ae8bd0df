-- A six-value radar chart on a UI object: the RadarChart template (bundle "effects") drawn by
-- DrawPolygon and shown as the native content of the graph "chart" of the demo's Radar view.
local function log(...)
  print("[demo.radar] " .. string.format(...))
end

local pm = PackageManager.mInst
local view = pm:AddPackageObject(AssetBundle.LoadFromFile("assetbundles/fx_demo.varnik3d"), "FxDemo", "Radar")
pm:SetFairyTouchable(view, false)  -- it lies over the login view
local graph = pm:GetFairyChildObject(view, "chart")

Vandra.ResourceManager.mInst:LoadPrefab("effects", "RadarChart", function(objs)
  local chart = GameObject.Instantiate(objs[1])
  local radar = DrawPolygon.New(chart)
  radar:DrawGraphics(0.9, 0.7, 0.85, 0.5, 0.75, 0.6)
  pm:SetFairyNativeObject(graph, chart)  -- the graph shows a copy
  GameObject.Destroy(chart)
  log("radar chart drawn on %s", graph)
end)
