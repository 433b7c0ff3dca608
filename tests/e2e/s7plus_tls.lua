-- Wireshark knows COTP and TLS, but not that S7CommPlus carries TLS records in COTP data: this
-- heuristic hands every COTP data unit that begins like a TLS record (content type 20 to 23,
-- major version 3) to the TLS dissector, which then decrypts it with the session's key log.
-- Used by test_s7plus_capture.py: tshark -X lua_script:s7plus_tls.lua.

local tls = Dissector.get("tls")
local s7plus_tls = Proto("s7plus_tls", "TLS records in the COTP data of S7CommPlus")

local function tls_in_cotp(tvb, pinfo, tree)
  if tvb:len() < 5 then return false end
  local content_type = tvb(0, 1):uint()
  if content_type < 20 or content_type > 23 or tvb(1, 1):uint() ~= 3 then return false end
  tls:call(tvb, pinfo, tree)
  return true
end

s7plus_tls:register_heuristic("cotp", tls_in_cotp)
