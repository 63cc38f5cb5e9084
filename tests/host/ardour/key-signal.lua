ardour {
	["type"]    = "dsp",
	name        = "TAVRO Key Signal",
	category    = "Utility",
	license     = "AGPL-3.0-or-later",
	author      = "TAVRO",
	description = [[Stereo key for the Ardour host test: a low tone that sounds for a quarter second and rests for the next, softer on the right.]]
}

-- Written to the key track by a bounce, so the test reads back exactly what the side chain was fed.

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000
local level = { 0.6, 0.35 }
local t = 0

function dsp_init (sample_rate)
	rate = sample_rate
end

function dsp_run (ins, outs, n_samples)
	for ch = 1, #outs do
		local side = (ch - 1) % 2 + 1
		local samples = {}
		for i = 1, n_samples do
			local n = t + i - 1
			local on = math.floor (n / (rate / 4)) % 2 == 0
			samples[i] = on and level[side] * math.sin (2 * math.pi * 110 * n / rate) or 0
		end
		outs[ch]:set_table (samples, n_samples)
	end
	t = t + n_samples
end
