ardour {
	["type"]    = "dsp",
	name        = "TAVRO Test Signal",
	category    = "Utility",
	license     = "AGPL-3.0-or-later",
	author      = "TAVRO",
	description = [[Stereo test signal for the Ardour host test: a slow sine sweep under seeded noise, different on each side.]]
}

-- Written to the track by a bounce, so the test reads back exactly what the plug-in was fed.

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000
local seed = { 12345, 67890 }
local phase = { 0, 0.25 }
local t = 0

function dsp_init (sample_rate)
	rate = sample_rate
end

function dsp_run (ins, outs, n_samples)
	for ch = 1, #outs do
		local side = (ch - 1) % 2 + 1
		local s = seed[side]
		local p = phase[side]
		local samples = {}
		for i = 1, n_samples do
			-- 60 Hz rising by 2 kHz per second, plus noise from a 31-bit LCG
			local f = 60 + 2000 * ((t + i - 1) / rate)
			p = p + f / rate
			p = p - math.floor (p)
			s = (s * 1103515245 + 12345) % 2147483648
			samples[i] = 0.3 * math.sin (2 * math.pi * p) + 0.1 * (s / 1073741824 - 1)
		end
		outs[ch]:set_table (samples, n_samples)
		seed[side] = s
		phase[side] = p
	end
	t = t + n_samples
end
