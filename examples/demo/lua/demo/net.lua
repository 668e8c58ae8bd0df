-- Game-server networking as the game's scripts use it: connect, send a request built
-- with ByteBuffer, and read the server's compressed reply in a listener.
local function log(...)
  print("[demo.net] " .. string.format(...))
end

local NM = GameFramework.NetManager.mInst
local host = GameFramework.NetManager.GetServerSetting("game_host") or "127.0.0.1"
local port = tonumber(GameFramework.NetManager.GetServerSetting("game_port") or "")
if not port then
  log("no game server configured (net.game_port)")
  return
end

local SERVER = 1      -- server type: one connection per type
local LOGIN = 1001    -- service id of the demo request
local HELLO = 1002    -- service id of the demo's protocol-buffer request (the server echoes it)

local pb = require "pb"
assert(pb.loadfile("proto/demo.pb"), "cannot load proto/demo.pb")

NM:AddListener(SERVER, LOGIN, function(serverType, sd)
  local body = sd.LuaReceiveData
  local length = body:ReadInt()   -- the record's buffer starts with the body's byte count
  log("reply: server type %d, service %d, callback %d, %d bytes on the wire, %d after inflating",
      serverType, sd.ServiceID, sd.CallbackID, sd.Size, length)
  log("reply body: name=%s level=%d ratio=%.2f (%d bytes of padding)",
      body:ReadString(), body:ReadInt(), body:ReadFloat(), #body:ReadString())
  log("request context: %s", sd.RequestData and sd.RequestData.note or "none")
end)

NM:AddListener(SERVER, HELLO, function(_, sd)
  local body = sd.LuaReceiveData
  local reply = pb.decode("demo.Hello", body:ReadBytes(body:ReadInt()))
  log("pb reply: name=%s level=%d items=%s id=%s where=(%.1f, %.1f)", reply.name, reply.level,
      table.concat(reply.items, ","), tostring(reply.id), reply.where.x, reply.where.y)
end)

NM:ConnectAsync(SERVER, host, port,
  function(socket)
    log("connected to %s:%d (server type %d)", socket.Host, socket.Port, socket.ServerType)
    local request = GameFramework.ByteBuffer.New()
    request:WriteString("勇者Vandra")
    request:WriteInt(7)
    request:WriteFloat(0.75)
    request:WriteString(string.rep("padding ", 32))
    local bytes = request:ToBytes()
    log("request: service %d, %d body bytes", LOGIN, #bytes)
    NM:SendData(SERVER, bytes, LOGIN, { note = "login request" })
    local hello = pb.encode("demo.Hello", { name = "勇者Vandra", level = 7, items = { "sword", "shield" },
                                            id = "9007199254740993", where = { x = 1.5, y = -2 } })
    log("pb request: service %d, %d body bytes", HELLO, #hello)
    NM:SendData(SERVER, hello, HELLO, { note = "hello request" })
    -- The demo runs its frames back to back on simulated time, faster than any real server
    -- answers. The full liveness test waits up to 0.1 ms for data and reads what came, so a
    -- few hundred of them give the reply time to arrive; it is dispatched next frame.
    for _ = 1, 500 do NM:IsConnected(SERVER, true) end
  end,
  function(socket) log("disconnected from server type %d", socket.ServerType) end,
  function(socket) log("connect to %s:%d failed: %s", socket.Host, socket.Port, socket.ErrorMessage) end,
  function(serverType) log("gave up reconnecting server type %d", serverType) end)

-- The connect completes on the network worker in real time, while the demo's frames race
-- through simulated time: wait for it here (at most half a second of CPU time); the next
-- frame announces it.
local started = os.clock()
while not NM:IsConnected(SERVER, false) and os.clock() - started < 0.5 do end
