-- Demo modules that logic/game.lua runs after start-up, in order (one line each).
return {
  "demo.config",
  "demo.update",
  "demo.timing",
  "demo.net",
  "demo.audio",
  "demo.icons",
  "demo.sdk",
  "demo.resources",
  "demo.ui",
  "demo.radar",
}
