-- The second run, in a fresh process: the saved session reopened and rendered again.
local job = dofile (arg[1])
local tavro = dofile (job.scripts .. "/common.lua")

if not load_session (job.session, job.name) then tavro.fail ("could not reopen the session") end

local route = Session:route_by_name ("Phaser")
if route:isnil () then tavro.fail ("the reopened session has no Phaser track") end
local track = route:to_track ()
local insert = tavro.plugin_insert (track)
tavro.say ("plugin", insert:plugin (0):name ())
tavro.print_controls ("reopened", insert)
tavro.settle (track, job, "reopened", job.reopen_silence)
tavro.bounce (track, "reopened", 0, job.length)

-- Saved again, as a user does before closing: the test reads back what the plug-in saved.
Session:save_state ("", false, false, false, false, false)
tavro.say ("done")
close_session ()
