-- The first run: a new 48 kHz session, a stereo track holding the test signal, TAVRO Phaser on it,
-- settings made through Ardour's own controls, renders, the presets Ardour lists, and the session
-- saved for reopen.lua.
local job = dofile (arg[1])
local tavro = dofile (job.scripts .. "/common.lua")

if not create_session (job.session, job.name, job.rate) then tavro.fail ("could not create the session") end

local map = Temporal.TempoMap.write_copy ()
map:set_tempo (Temporal.Tempo (job.bpm, job.bpm, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (map)

-- The test signal: made by our Lua generator on a track of its own, bounced, and the region put on
-- the plug-in's track. (Ardour's headless Lua has no audio import.)
local order = ARDOUR.PresentationInfo.max_order
local generator = Session:new_audio_track (2, 2, nil, 1, "Signal", order, ARDOUR.TrackMode.Normal, true):front ()
local track = Session:new_audio_track (2, 2, nil, 1, "Phaser", order, ARDOUR.TrackMode.Normal, true):front ()
generator:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (Session, "TAVRO Test Signal"), 0, nil, true)
local signal = generator:bounce_range (0, job.length, ARDOUR.InterThreadInfo (), generator:main_outs (), false, "signal")
if signal:isnil () then tavro.fail ("could not bounce the test signal") end
tavro.say ("signal", signal:source (0):to_filesource ():path (), signal:source (1):to_filesource ():path ())
-- No region fades: the plug-in gets the signal exactly as bounced.
local audio = signal:to_audioregion ()
audio:set_fade_in_active (false)
audio:set_fade_out_active (false)
track:playlist ():add_region (signal, Temporal.timepos_t (0), 1, false, 0, 0, false)

-- Inactive tracks are not processed by the engine: the plug-in runs only in our bounces.
generator:set_active (false, nil)
track:set_active (false, nil)

local kind = job.format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local proc = ARDOUR.LuaAPI.new_plugin (Session, job.plugin, kind, "")
if proc:isnil () then tavro.fail ("Ardour does not know the " .. job.format .. " " .. job.plugin) end
track:add_processor_by_index (proc, 0, nil, true)
local insert = proc:to_insert ()
local plugin = insert:plugin (0)
tavro.say ("plugin", plugin:name ())

-- Our programs, looked up by name among the instance's presets (Ardour's index holds none for a VST3
-- it has only scanned), and how many presets the index holds.
for _, label in ipairs (job.presets) do
	local preset = plugin:preset_by_label (label)
	if preset and preset.valid then
		tavro.say ("preset", preset.user and "user" or "factory", preset.label)
	end
end
tavro.say ("indexed", plugin:get_info ():get_presets (false):size ())

tavro.print_controls ("defaults", insert)
tavro.apply (insert, job.settings)
tavro.settle (track, job, "settings")
tavro.print_controls ("settings", insert)
tavro.bounce (track, "settings", 0, job.length)

Session:save_state ("", false, false, false, false, false)
tavro.say ("saved")

-- Locked to the song: the render starts inside the song, the transport rolling at the session tempo.
tavro.apply (insert, job.sync)
tavro.settle (track, job, "sync")
tavro.bounce (track, "sync", job.sync_start, job.length)

-- A factory preset loaded through Ardour.
local preset = plugin:preset_by_label (job.preset)
if not preset then tavro.fail ("no preset labelled " .. job.preset) end
if not plugin:load_preset (preset) then tavro.fail ("Ardour could not load the preset " .. job.preset) end
tavro.settle (track, job, "preset")
tavro.print_controls ("preset", insert)
tavro.bounce (track, "preset", 0, job.length)

tavro.say ("done")
close_session ()
