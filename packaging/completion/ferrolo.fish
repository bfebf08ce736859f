# Fish completion of ferrolo: its options, and folders for SOURCE... and PACKAGE_LOCATION
# (folders and .zpk archives after --verify).
function __ferrolo_verifying
    contains -- --verify (commandline -opc)
end

function __ferrolo_folders_and_archives
    set -l token (commandline -ct)
    __fish_complete_directories $token
    for archive in $token*.zpk
        echo $archive
    end
end

complete -c ferrolo -f
complete -c ferrolo -n 'not __ferrolo_verifying' -a '(__fish_complete_directories (commandline -ct))'
complete -c ferrolo -n __ferrolo_verifying -a '(__ferrolo_folders_and_archives)'
complete -c ferrolo -l global -d 'Make the Global archive instead of a package folder'
complete -c ferrolo -s y -l yes -d 'Answer Yes to every question'
complete -c ferrolo -l force -d 'With --yes, also empty a folder with sites not packed from SOURCE'
complete -c ferrolo -s n -l dry-run -d 'Check everything a run would check and write nothing'
complete -c ferrolo -l json -d 'Print JSON on standard output (a list with several sources)'
complete -c ferrolo -s q -l quiet -d 'Print only errors, and no progress line'
complete -c ferrolo -l remember -d 'Store the two folders for the window'
complete -c ferrolo -l checksums -d 'Write SHA256SUMS of every file into the package folder'
complete -c ferrolo -l verify -d 'Check a package folder or a .zpk archive and write nothing'
complete -c ferrolo -l version -d 'Print the version and exit'
complete -c ferrolo -s h -l help -d 'Print the usage and exit'
