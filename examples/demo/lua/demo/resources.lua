-- Template objects out of resource bundles: load, instantiate, unload.
local function log(...)
  print("[demo.resources] " .. string.format(...))
end

local rm = Vandra.ResourceManager.mInst

-- "Heroes" is found among the manifest's bundles by its file part (heroes.varnik3d); it
-- depends on common/base.varnik3d, which is loaded first.
rm:LoadPrefab("Heroes", "Hero", function(objs)
  local hero = objs[1]
  log("LoadPrefab(\"Heroes\", \"Hero\"): template %s from %s, %d object(s)", hero.name, hero.bundleName,
      hero.objectCount)
  local go = GameObject.Instantiate(hero)
  log("instantiated %s (tag %s): components %s; %d children", go.name, go.tag, table.concat(go.componentKinds, ", "),
      go.childCount)

  -- A second load of the same bundle, once this one is done (a load asked for from inside
  -- the callback would join this one's request list).
  Vandra.TimerManager.mInst:DoFrameOnce(1, function()
    rm:LoadPrefabArray_Lua("Heroes", { "Hero", "NoSuchHero" }, function(again)
      log("second load: %s, %s (no such asset); the bundle is now counted twice", again[1].name, tostring(again[2]))
      Vandra.TimerManager.mInst:DoFrameOnce(1, function()
        rm:UnloadAssetBundle("Heroes", false)  -- count 2 -> 1: stays; its dependency is released
        rm:UnloadAssetBundle("Heroes", true)   -- count 1 -> 0: unloaded, with its assets
        log("after unloading: template unloaded = %s; the instance %s is still in the scene", tostring(hero.unloaded),
            go.name)
      end)
    end)
  end)
end)
