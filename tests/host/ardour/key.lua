-- The key input in Ardour: a second track routed to the plug-in's side chain. A bounce runs a single
-- track, so this render is an export of the master bus, for which the engine runs both tracks
-- together; only the plug-in's track reaches the master bus.
local job = dofile (arg[1])
local tavro = dofile (job.scripts .. "/common.lua")

if not create_session (job.key_session, job.name, job.rate) then tavro.fail ("could not create the session") end

-- Everything that holds on to the session's objects lives in this function: Lua lets go of them
-- before the session closes (a send or a side chain dropped after its session is gone reads freed
-- memory). The export is the exception: dropped while the engine may still be running its last
-- cycles it frees its channels under them, so it goes only with Lua itself, after the session.
local export
local function run ()
	local function new_track (name)
		return Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	end

	-- A signal made by one of our generators on a track of its own, bounced, and the region put on the
	-- track that plays it, without fades.
	local function generate (generator_name, stage, target)
		local generator = new_track (stage .. " source")
		generator:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (Session, generator_name), 0, nil, true)
		local region = generator:bounce_range (0, job.length, ARDOUR.InterThreadInfo (), generator:main_outs (), false, stage)
		if region:isnil () then tavro.fail ("could not bounce the " .. stage) end
		tavro.say ("source", stage, region:source (0):to_filesource ():path (), region:source (1):to_filesource ():path ())
		local audio = region:to_audioregion ()
		audio:set_fade_in_active (false)
		audio:set_fade_out_active (false)
		target:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
		generator:set_active (false, nil)
	end

	local track = new_track ("Phaser")
	local key = new_track ("Key")
	generate ("TAVRO Test Signal", "signal", track)
	generate ("TAVRO Key Signal", "key", key)

	-- Set up while the engine leaves the tracks alone: Ardour 7 reconfigures a plug-in's buses (a
	-- side chain added) without waiting for the process thread that may be running it.
	track:set_active (false, nil)
	key:set_active (false, nil)

	-- The tracks play their regions and nothing else.
	track:input ():disconnect_all (nil)
	key:input ():disconnect_all (nil)
	key:output ():disconnect_all (nil)

	local kind = job.format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
	local proc = ARDOUR.LuaAPI.new_plugin (Session, job.plugin, kind, "")
	if proc:isnil () then tavro.fail ("Ardour does not know the " .. job.format .. " " .. job.plugin) end
	track:add_processor_by_index (proc, 0, nil, true)
	local insert = proc:to_insert ()
	tavro.apply (insert, job.key_settings)

	-- The side chain: Ardour gives the plug-in's key pins an input of their own, and a send on the key
	-- track feeds it, channel for channel.
	if not track:add_sidechain (proc) then tavro.fail ("Ardour could not add a side chain") end
	local sidechain = insert:sidechain_input ()
	if sidechain:isnil () then tavro.fail ("the plug-in has no side-chain input") end
	local send = ARDOUR.LuaAPI.new_send (Session, key, key:amp ())
	if send:isnil () then tavro.fail ("could not add a send to the key track") end
	local send_out = send:to_send ():output ()
	local pins = sidechain:n_ports ():n_audio ()
	for i = 0, pins - 1 do
		send_out:nth (i):connect (sidechain:nth (i):name ())
	end
	tavro.say ("sidechain", pins, send_out:n_ports ():n_audio ())

	track:set_active (true, nil)
	key:set_active (true, nil)

	-- The master bus, exported as 32-bit float.
	export = Session:simple_export ()
	export:set_folder (job.export_folder)
	export:set_name ("key")
	export:set_range (0, job.length)
	if not export:set_preset (job.export_preset) then tavro.fail ("no export preset " .. job.export_preset) end
	if not export:run_export () then tavro.fail ("the export failed") end
	tavro.say ("exported", job.export_folder)
end

run ()
collectgarbage ()
tavro.say ("done")
close_session ()
