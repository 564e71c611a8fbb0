ardour {
	["type"]    = "dsp",
	name        = "VELK Export Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "VELK",
	description = [[Plays the same few notes at the same session positions on every pass, so every export of the session renders the same music.]]
}

-- {start second, length in seconds, key, velocity}
local notes = {
	{ 0.10, 0.80, 48, 100 },
	{ 0.10, 0.80, 55,  90 },
	{ 0.60, 0.50, 60, 110 },
	{ 1.00, 0.90, 64,  80 },
	{ 1.20, 0.70, 67, 127 },
	{ 2.00, 0.30, 72,  60 },
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_run (_, _, n_samples)
	local out = 1
	local function send (time, data)
		midiout[out] = { time = time, data = data }
		out = out + 1
	end
	if not Session:transport_rolling () then return end
	local rate = Session:nominal_sample_rate ()
	local first = Session:transport_sample ()
	local last = first + n_samples
	for _, n in ipairs (notes) do
		local on = math.floor (n[1] * rate)
		local off = math.floor ((n[1] + n[2]) * rate)
		if on >= first and on < last then send (on - first + 1, { 0x90, n[3], n[4] }) end
		if off >= first and off < last then send (off - first + 1, { 0x80, n[3], 0 }) end
	end
end
