-- Shared by session.lua and reopen.lua. Every result goes to stdout as a line starting "TAVRO ",
-- which the test parses.

local M = {}

function M.say (...)
	print ("TAVRO " .. table.concat ({ ... }, " "))
end

function M.fail (message)
	M.say ("error", message)
	error (message)
end

-- The plug-in's controls as Ardour shows them, by name.
function M.controls (insert)
	local result = {}
	local automatable = insert:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		if not control:isnil () then
			result[control:name ()] = control
		end
	end
	return result
end

function M.print_controls (stage, insert)
	for name, control in pairs (M.controls (insert)) do
		M.say ("control", stage, string.format ("%.9g", control:get_value ()), name)
	end
end

function M.apply (insert, settings)
	local controls = M.controls (insert)
	for _, setting in ipairs (settings) do
		local control = controls[setting[1]]
		if not control then M.fail ("Ardour shows no control named " .. setting[1]) end
		control:set_value (setting[2], PBD.GroupControlDisposition.NoGroup)
	end
end

-- Renders [from, to) of the track through its plug-in (pre-fader, float) and reports the files.
function M.bounce (track, stage, from, to)
	local region = track:bounce_range (from, to, ARDOUR.InterThreadInfo (), track:main_outs (), false, stage)
	if region:isnil () then M.fail ("bounce failed: " .. stage) end
	M.say ("render", stage, region:source (0):to_filesource ():path (), region:source (1):to_filesource ():path ())
end

-- A bounce of silence from beyond the test signal: the plug-in settles on new settings, and the
-- tail of the previous render dies away. (Ardour does not reset an LV2 between bounces.)
function M.settle (track, job, stage, length)
	local from = job.length + job.rate
	local region = track:bounce_range (from, from + (length or job.silence), ARDOUR.InterThreadInfo (), track:main_outs (), false, "settle-" .. stage)
	if region:isnil () then M.fail ("bounce of silence failed: " .. stage) end
end

function M.plugin_insert (track)
	local proc = track:nth_plugin (0)
	if proc:isnil () then M.fail ("the track holds no plug-in") end
	return proc:to_insert ()
end

return M
