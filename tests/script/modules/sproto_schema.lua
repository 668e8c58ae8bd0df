-- A writer of the sproto wire format in plain Lua, independent of the module, that bootstraps
-- the meta-schema; the module then encodes every other schema through it. Defines `core`,
-- the test schema `sp` with its types P, PET and NARROW, and helpers for the tests.
core = require "sproto.core"
function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
function u32(n) return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216) % 256) end
-- fields: { {tag, value}, ... } in ascending tags; small integers and booleans go inline.
function wstruct(fields)
  local words, data, last = {}, {}, -1
  for _, f in ipairs(fields) do
    local tag, v = f[1], f[2]
    if tag - last > 1 then words[#words + 1] = u16((tag - last - 1) * 2 - 1) end
    if type(v) == "number" then words[#words + 1] = u16((v + 1) * 2)
    elseif type(v) == "boolean" then words[#words + 1] = u16(v and 4 or 2)
    else words[#words + 1] = u16(0); data[#data + 1] = u32(#v) .. v end
    last = tag
  end
  return u16(#words) .. table.concat(words) .. table.concat(data)
end
function warray(items) local t = {} for i, s in ipairs(items) do t[i] = u32(#s) .. s end return table.concat(t) end
local function basic(name, tag, buildin, array) local f = { {0, name}, {1, buildin}, {3, tag} } if array then f[4] = {4, true} end return wstruct(f) end
local function ref(name, tag, index) return wstruct({ {0, name}, {2, index}, {3, tag}, {4, true} }) end
local function typedef(name, fields) return wstruct({ {0, name}, {1, warray(fields)} }) end
-- 0 group, 1 protocol, 2 type, 3 type.field
META = wstruct({ {0, warray({
  typedef("group", { ref("type", 0, 2), ref("protocol", 1, 1) }),
  typedef("protocol", { basic("name", 0, 2), basic("tag", 1, 0), basic("request", 2, 0), basic("response", 3, 0), basic("confirm", 4, 1) }),
  typedef("type", { basic("name", 0, 2), ref("fields", 1, 3) }),
  typedef("type.field", { basic("name", 0, 2), basic("buildin", 1, 0), basic("type", 2, 0), basic("tag", 3, 0),
                          basic("array", 4, 1), basic("key", 5, 0), basic("map", 6, 1) }),
}) } })
meta = assert(core.newproto(META))
GROUP = assert(core.querytype(meta, "group"))
function schema(types, protocols) return core.newproto(core.encode(GROUP, { type = types, protocol = protocols })) end

local I, B, S, D = 0, 1, 2, 3
sp = assert(schema({
  { name = "Person", fields = {
      { name = "name", buildin = S, tag = 0 }, { name = "age", buildin = I, tag = 1 },
      { name = "ratio", buildin = D, tag = 2 }, { name = "alive", buildin = B, tag = 3 },
      { name = "blob", buildin = S, type = 1, tag = 4 }, { name = "money", buildin = I, type = 2, tag = 5 },
      { name = "big", buildin = I, tag = 6 }, { name = "tags", buildin = S, tag = 7, array = true },
      { name = "scores", buildin = I, tag = 8, array = true }, { name = "flags", buildin = B, tag = 9, array = true },
      { name = "weights", buildin = D, tag = 10, array = true }, { name = "prices", buildin = I, type = 2, tag = 11, array = true },
      { name = "pet", type = 1, tag = 12 }, { name = "pets", type = 1, tag = 13, array = true },
      { name = "byname", type = 1, tag = 14, array = true, key = 0 },
      { name = "attrs", type = 2, tag = 15, array = true, map = true },
      { name = "far", buildin = I, tag = 40 } } },
  { name = "Pet", fields = { { name = "name", buildin = S, tag = 0 }, { name = "level", buildin = I, tag = 1 },
                             { name = "friend", type = 1, tag = 2 } } },
  { name = "Pair", fields = { { name = "key", buildin = S, tag = 0 }, { name = "value", buildin = I, tag = 1 } } },
  { name = "Narrow", fields = { { name = "name", buildin = S, tag = 0 }, { name = "age", buildin = I, tag = 1 } } },
}, {
  { name = "login", tag = 1, request = 0, response = 1 },
  { name = "ping", tag = 2, confirm = true },
  { name = "push", tag = 3, request = 1 },
}))
P, PET, NARROW = core.querytype(sp, "Person"), core.querytype(sp, "Pet"), core.querytype(sp, "Narrow")

function same(a, b, path)
  path = path or "msg"
  if type(a) == "table" and type(b) == "table" then
    for k, v in pairs(a) do local d = same(v, b[k], path .. "." .. tostring(k)) if d then return d end end
    for k in pairs(b) do if a[k] == nil then return path .. "." .. tostring(k) .. ": unexpected" end end
    return nil
  end
  if a ~= b then return path .. ": expected " .. tostring(a) .. ", got " .. tostring(b) end
end
function hex(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end
