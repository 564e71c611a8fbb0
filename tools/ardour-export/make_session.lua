-- Builds the export session: one MIDI track playing a few notes into the plug-in named by
-- the first argument (a VST2 found on the host's VST2 path), saved with no session range
-- (the driver adds it: the headless interpreter cannot make one).
local dir, name, plugin_name = arg[1], arg[2], arg[3]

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

local notes = ARDOUR.LuaAPI.new_plugin (Session, "VELK Export Notes", ARDOUR.PluginType.Lua, "")
assert (not notes:isnil (), "the note generator was not found")
local synth = ARDOUR.LuaAPI.new_plugin (Session, plugin_name, ARDOUR.PluginType.LXVST, "")
assert (not synth:isnil (), "the VST2 '" .. plugin_name .. "' was not found")
assert (track:add_processor_by_index (notes, 0, nil, true) == 0)
assert (track:add_processor_by_index (synth, 1, nil, true) == 0)

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session ready")
