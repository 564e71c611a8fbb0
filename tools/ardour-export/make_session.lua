-- Builds the export session: one MIDI track playing a few notes into the instrument named by
-- the third argument, a VST2 on the host's VST2 path (or, with "LV2" or "VST3" as the fourth
-- argument, an LV2 plug-in by its URI or a VST3 by its name), saved with no session range
-- (the driver adds it: the headless interpreter cannot make one).
--
-- With "generator" as the fifth argument the notes come from a Lua processor in front of the
-- instrument (export_notes.lua); otherwise the driver writes them as a MIDI region.
local dir, name, plugin_name, plugin_type, feed = arg[1], arg[2], arg[3], arg[4], arg[5]
local kinds = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
local kind = kinds[plugin_type] or ARDOUR.PluginType.LXVST

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
AudioEngine:set_buffer_size (512)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")

local s = create_session (dir, name, 48000)
assert (s, "the session was not created")

local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local audio = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local tl = Session:new_midi_track (midi, audio, false, ARDOUR.PluginInfo (), nil, nil, 1, "Synth",
                                   ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tl:front ()

local synth = ARDOUR.LuaAPI.new_plugin (Session, plugin_name, kind, "")
assert (not synth:isnil (), "the instrument '" .. plugin_name .. "' was not found")
assert (track:add_processor_by_index (synth, 0, nil, true) == 0)
if feed == "generator" then
	local notes = ARDOUR.LuaAPI.new_plugin (Session, "VELK Export Notes", ARDOUR.PluginType.Lua, "")
	assert (not notes:isnil (), "the note generator was not found")
	assert (track:add_processor_by_index (notes, 0, nil, true) == 0)
end

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session ready")
